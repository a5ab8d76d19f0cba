// The two full-screen picture pages, each shown until one full click of the left button.
#include "game/pages.h"

#include <cstring>

#include "game/machine.h"
#include "game/sprites.h"
#include "input/mouse.h"
#include "platform/pc.h"
#include "sound/effects.h"

namespace {

constexpr uint16_t PAGE_BYTES = 64000;

// Shows a kept picture until a full click, with the machine screen saved in `save` meanwhile.
void show_page(const uint8_t* picture, uint8_t* save) {
  mouse_hide();
  uint8_t* vram = pc::video_memory();
  std::memcpy(save, vram, PAGE_BYTES);
  std::memcpy(vram, picture, PAGE_BYTES);
  mouse_show();
  wait_full_click();
  mouse_hide();
  std::memcpy(pc::video_memory(), save, PAGE_BYTES);
  mouse_show();
}

}  // namespace

void wait_full_click() {
  do {
    mouse_status();
  } while (pc::regsOut.bx != pc::MOUSE_LEFT);
  do {
    mouse_status();
  } while (pc::regsOut.bx == pc::MOUSE_LEFT);
}

void show_picture_c() {
  if (machineState.pagesEnabled != 1 || pictureC == nullptr || screenSave2 == nullptr) return;
  show_page(pictureC, screenSave2);
}

int16_t show_picture_f() {
  if (pictureF != nullptr) screenSave = static_cast<uint8_t*>(pc::malloc(PAGE_BYTES));
  if (pictureF == nullptr || screenSave == nullptr) {
    pc::sound(1000);
    wait_ticks(5);
    pc::nosound();
    mouse_show();
    return -1;
  }
  show_page(pictureF, screenSave);
  pc::free(screenSave);
  screenSave = nullptr;
  return 0;
}
