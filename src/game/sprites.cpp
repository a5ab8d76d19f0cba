// The sprite catalogue: every small image of the game is cut from the sprite sheet (picture B);
// the lower part of the machine comes from picture D and page F is kept whole.
#include "game/sprites.h"

#include <cstring>

#include "platform/pc.h"

Sprite* symbolSprites[10];
Sprite* digitSprites[11];
Sprite* buttonUpSprites[7];
Sprite* buttonDownSprites[7];
Sprite* buttonLitSprites[7];
Sprite* coin5SlotFrames[4];
Sprite* coin1SlotFrames[4];
Sprite* coinSprites[6];
Sprite* trayEmptySprite;
Sprite* quitUpSprite;
Sprite* quitDownSprite;
Sprite* lowerPanelSprite;
uint8_t* pictureF;
uint8_t* pictureC;
uint8_t* screenSave;
uint8_t* screenSave2;

namespace {

// One set of sprites on the sheet: member i lies at (x1 + step * i, y1)-(x2 + step * i, y2).
struct SheetSet {
  Sprite** table;
  int16_t count;
  int16_t x1, y1, x2, y2;
  int16_t step;
};

// In the order of capture. Rows 69..84 of the sheet are not used.
const SheetSet SHEET_SETS[] = {
    {symbolSprites, 10, 4, 0, 27, 19, 30},
    {digitSprites, 11, 0, 20, 9, 33, 10},
    {buttonUpSprites, 7, 1, 35, 35, 50, 36},
    {buttonDownSprites, 7, 1, 52, 35, 67, 36},
    {buttonLitSprites, 7, 1, 86, 35, 101, 36},
    {coin5SlotFrames, 4, 3, 105, 18, 130, 22},
    {coin1SlotFrames, 4, 3, 137, 18, 160, 22},
    {coinSprites, 6, 90, 148, 106, 162, 18},
    {&trayEmptySprite, 1, 202, 104, 316, 148, 0},
    {&quitUpSprite, 1, 254, 35, 274, 51, 0},
    {&quitDownSprite, 1, 277, 35, 297, 51, 0},
};

constexpr int16_t PANEL_TOP = 93;

}  // namespace

void reset_sprite_tables() {
  for (const SheetSet& set : SHEET_SETS) {
    for (int16_t i = 0; i < set.count; ++i) set.table[i] = nullptr;
  }
  lowerPanelSprite = nullptr;
  pictureF = nullptr;
  pictureC = nullptr;
  screenSave = nullptr;
  screenSave2 = nullptr;
}

int16_t cut_sheet_sprites() {
  for (const SheetSet& set : SHEET_SETS) {
    const uint16_t bytes = sprite_size(set.x1, set.y1, set.x2, set.y2);
    for (int16_t i = 0; i < set.count; ++i) {
      Sprite* s = static_cast<Sprite*>(pc::malloc(bytes));
      set.table[i] = s;
      if (s == nullptr) return 1;
      const int16_t dx = static_cast<int16_t>(set.step * i);
      capture_sprite(static_cast<int16_t>(set.x1 + dx), set.y1, static_cast<int16_t>(set.x2 + dx), set.y2, s);
    }
  }
  return 0;
}

int16_t cut_lower_panel() {
  // A recapture replaces the previous block; the new one has the same size.
  if (lowerPanelSprite != nullptr) {
    pc::free(lowerPanelSprite);
    lowerPanelSprite = nullptr;
  }
  Sprite* s = static_cast<Sprite*>(pc::malloc(sprite_size(0, PANEL_TOP, 319, 199)));
  if (s == nullptr) return 1;
  capture_sprite(0, PANEL_TOP, 319, 199, s);
  lowerPanelSprite = s;
  return 0;
}

int16_t keep_picture_f() {
  pictureF = static_cast<uint8_t*>(pc::malloc(static_cast<uint16_t>(pc::SCREEN_BYTES)));
  if (pictureF == nullptr) return 1;
  std::memcpy(pictureF, pc::video_memory(), pc::SCREEN_BYTES);
  return 0;
}
