// Showing a win on the counters, and paying the winnings into the coin tray coin by coin.
#include "game/payout.h"

#include <cstring>

#include "game/betting.h"
#include "game/machine.h"
#include "game/sprites.h"
#include "gfx/palette.h"
#include "gfx/sprite.h"
#include "input/mouse.h"
#include "platform/pc.h"
#include "sound/effects.h"

namespace {

constexpr uint16_t SCREEN_SAVE_BYTES = 64000;
// The machine's rows 106..198 become rows 0..92 of the tray view.
constexpr uint16_t MACHINE_FRONT_OFFSET = 106 * pc::SCREEN_W;
constexpr uint16_t MACHINE_FRONT_BYTES = 93 * pc::SCREEN_W;
// The coin pile is modelled for levels 0..24; there the spread left for a coin is 2 pixels.
constexpr int16_t TRAY_LEVEL_MAX = 24;
// Coins and the background saved under a falling coin never reach this row.
constexpr int16_t TRAY_CLIP_ROW = 179;
constexpr int WAIT_PASSES = 350;

void draw_if_there(int16_t x, int16_t y, int16_t transparent, const Sprite* sprite, int16_t clipRow) {
  if (sprite != nullptr) draw_sprite(x, y, transparent, sprite, clipRow);
}

// The winnings counter of the tray view: the counter digits with their top at y 10.
void draw_tray_counter(int16_t value) {
  if (value > COUNTER_MAX) value = COUNTER_MAX;
  if (value < 0) value = 0;
  int16_t hundreds = static_cast<int16_t>(value / 100);
  int16_t tens = static_cast<int16_t>((value / 10) % 10);
  const int16_t ones = static_cast<int16_t>(value % 10);
  if (value < 100) hundreds = 10;
  if (value < 10) tens = 10;
  draw_if_there(265, 10, -1, digitSprites[hundreds], 200);
  draw_if_there(278, 10, -1, digitSprites[tens], 200);
  draw_if_there(291, 10, -1, digitSprites[ones], 200);
}

// The warning of a payout that cannot get its screen buffer: 1000 Hz up to the next 5-tick mark.
void warning_tone() {
  pc::sound(1000);
  wait_ticks(5);
  pc::nosound();
}

void drop_coin(int16_t base) {
  MachineState& s = machineState;
  int16_t level = s.trayLevel;
  if (level < 0) level = 0;
  if (level > TRAY_LEVEL_MAX) level = TRAY_LEVEL_MAX;

  const int16_t a = static_cast<int16_t>(pc::rand() % (98 - 4 * level) + 2 * level);
  const int16_t b = static_cast<int16_t>(pc::rand() % (25 - level / 2));
  const int16_t flashX = static_cast<int16_t>(210 + a / 3);
  const int16_t flashY = static_cast<int16_t>(133 + b);

  // The background under the flash; without it the coin lands without flashing.
  Sprite* background = static_cast<Sprite*>(pc::malloc(sprite_size(250, 133, 266, 148)));
  if (background != nullptr) {
    capture_sprite(flashX, flashY, static_cast<int16_t>(flashX + 16), static_cast<int16_t>(flashY + 15), background);
  }
  pc::delay(static_cast<uint16_t>(pc::rand() % 50 + 50));
  const int flashPicture = pc::rand() % 3 + base;
  if (background != nullptr) draw_if_there(flashX, flashY, 0, coinSprites[flashPicture], TRAY_CLIP_ROW);
  pc::delay(static_cast<uint16_t>(pc::rand() % 10 + 30));
  if (background != nullptr) draw_sprite(flashX, flashY, -1, background, TRAY_CLIP_ROW);

  const int landPicture = pc::rand() % 3 + base;
  draw_if_there(static_cast<int16_t>(156 + a), static_cast<int16_t>(164 + b / 2 - level), 0, coinSprites[landPicture],
                TRAY_CLIP_ROW);
  rattle(static_cast<int16_t>(pc::rand() % 50 + 100));
  pc::free(background);
}

}  // namespace

int16_t present_win(int16_t win) {
  MachineState& s = machineState;
  wait_ticks(8);
  s.lastWin = win;
  mouse_hide();
  draw_counter(s.lastWin, 2);
  rattle(500);
  pc::sound(600);
  pc::delay(30);
  pc::nosound();
  wait_ticks(8);

  // Count up from the old value to the new one, both shown. The sum is kept within 16 bits.
  int32_t total = static_cast<int32_t>(s.winnings) + s.lastWin;
  if (total > INT16_MAX) total = INT16_MAX;
  for (int32_t v = s.winnings; v <= total; ++v) {
    pc::sound(1000);
    draw_counter(static_cast<int16_t>(v), 1);
    pc::delay(2);
    pc::nosound();
    pc::delay(static_cast<uint16_t>(s.speedDelay + 40));
  }
  s.winnings = static_cast<int16_t>(total);
  draw_counter(s.winnings, 1);
  mouse_show();
  return s.lastWin;
}

int16_t collect_winnings() {
  MachineState& s = machineState;
  mouse_hide();
  // Without the tray's picture there is no tray view to show (its recapture failed earlier).
  if (lowerPanelSprite != nullptr) screenSave = static_cast<uint8_t*>(pc::malloc(SCREEN_SAVE_BYTES));
  if (lowerPanelSprite == nullptr || screenSave == nullptr) {
    warning_tone();
    mouse_show();
    return -1;
  }
  // Only the machine's front is written here, into the rows above it.
  uint8_t* vram = pc::video_rows(0, MACHINE_FRONT_BYTES / pc::SCREEN_W);
  std::memcpy(screenSave, vram, SCREEN_SAVE_BYTES);

  // The tray view: the machine's front above, the lower panel with the tray below.
  std::memmove(vram, vram + MACHINE_FRONT_OFFSET, MACHINE_FRONT_BYTES);
  draw_sprite(0, 93, -1, lowerPanelSprite, 200);

  bool lineBet = false;
  for (int k = 0; k < LINE_COUNT; ++k) lineBet = lineBet || s.lineBets[k] > 0;
  if (s.credits == 0 && !lineBet) s.lampCount = 0;
  if (s.winnings == 0 && s.trayFilled == 0) draw_if_there(156, 135, -1, trayEmptySprite, 200);

  int16_t coinsThisPayout = 0;
  bool paid = false;
  while (s.winnings > 0) {
    if (coinsThisPayout > 13) {
      if (s.trayLevel < TRAY_LEVEL_MAX) ++s.trayLevel;
      coinsThisPayout = 0;
    } else {
      ++coinsThisPayout;
    }
    paid = true;
    int16_t base = 0;
    if (s.winnings > 10) {
      base = 3;
      s.winnings = static_cast<int16_t>(s.winnings - 5);
    } else {
      s.winnings = static_cast<int16_t>(s.winnings - 1);
    }
    draw_tray_counter(s.winnings);
    drop_coin(base);
    pc::delay(static_cast<uint16_t>(2 * s.speedDelay + 20));
    blink_lamps(s.lampCount);
  }

  // The tray stays until a key, a click, or the end of the wait.
  mouse_show();
  for (int pass = 0; pass < WAIT_PASSES; ++pass) {
    pc::delay(static_cast<uint16_t>(3 * s.speedDelay + 50));
    if (pc::kbhit()) {
      pc::getch();
      break;
    }
    mouse_status();
    if (pc::regsOut.bx == pc::MOUSE_LEFT) {
      do {
        mouse_status();
        blink_lamps(s.lampCount);
      } while (pc::regsOut.bx == pc::MOUSE_LEFT);
      break;
    }
    blink_lamps(s.lampCount);
  }

  mouse_hide();
  if (paid) {
    // Keep the tray with its new coins for the next payout. cut_lower_panel releases the old
    // block first, so the new one of the same size can be had; should the capture still fail
    // (the table is then null), it is tried once more.
    if (cut_lower_panel() != 0) cut_lower_panel();
    s.trayFilled = 1;
  }
  std::memcpy(pc::video_rows(0, SCREEN_SAVE_BYTES / pc::SCREEN_W), screenSave, SCREEN_SAVE_BYTES);
  draw_counter(s.winnings, 1);
  pc::free(screenSave);
  screenSave = nullptr;
  mouse_show();
  return 0;
}
