// The control panel's hit test: one mouse reading per call; a left-button press on a control plays
// the control's press and release and returns its code.
#include "input/panel.h"

#include <array>
#include <iterator>

#include "game/machine.h"
#include "game/sprites.h"
#include "gfx/palette.h"
#include "gfx/sprite.h"
#include "input/mouse.h"
#include "platform/pc.h"

namespace {

// One control: its hot rectangle in screen pixels (inclusive), its press images and where they go.
// A null image slot means the control has no such image; `cancellable` controls return nothing
// when the button is still held after the pointer has left them.
struct Control {
  ButtonCode code;
  int16_t x1, x2, y1, y2;
  Sprite* const* pressed;
  Sprite* const* released;
  int16_t imageX, imageY;
  bool cancellable;
};

// The five line buttons, tested as one band of rows first.
const Control LINE_BUTTONS[5] = {
    {BTN_LINE0, 15, 47, 175, 188, &buttonDownSprites[0], &buttonUpSprites[0], 14, 174, false},
    {BTN_LINE1, 58, 90, 175, 188, &buttonDownSprites[1], &buttonUpSprites[1], 57, 174, false},
    {BTN_LINE2, 101, 133, 175, 188, &buttonDownSprites[2], &buttonUpSprites[2], 100, 174, false},
    {BTN_LINE3, 144, 176, 175, 188, &buttonDownSprites[3], &buttonUpSprites[3], 143, 174, false},
    {BTN_LINE4, 187, 219, 175, 188, &buttonDownSprites[4], &buttonUpSprites[4], 186, 174, false},
};
constexpr int16_t LINE_BAND_TOP = 175;
constexpr int16_t LINE_BAND_BOTTOM = 188;

// The other controls, in the order they are tested.
const Control OTHER_CONTROLS[] = {
    {BTN_SPIN, 269, 301, 177, 190, &buttonDownSprites[5], &buttonUpSprites[5], 268, 176, false},
    {BTN_COLLECT, 231, 263, 54, 67, &buttonDownSprites[6], &buttonUpSprites[6], 230, 53, true},
    {BTN_COIN5, 232, 237, 12, 37, &coin5SlotFrames[0], nullptr, 222, 12, false},
    {BTN_COIN1, 274, 279, 13, 36, &coin1SlotFrames[0], nullptr, 264, 13, false},
    {BTN_PAGE_C, 287, 303, 51, 69, nullptr, nullptr, 0, 0, false},
    {BTN_QUIT, 248, 264, 16, 28, &quitDownSprite, &quitUpSprite, 246, 15, true},
    {BTN_PAGE_F, 137, 171, 8, 20, nullptr, nullptr, 0, 0, false},
};

constexpr uint16_t LEFT_BUTTON_ONLY = pc::MOUSE_LEFT;

// The mouse as the panel sees it: buttons, screen column (the driver reports x doubled) and row.
struct Reading {
  uint16_t buttons;
  uint16_t x;
  uint16_t y;
};

// The reading count of the hit test's own last reading.
uint32_t panelReadAt = 0;

Reading read_mouse() {
  // Counted as the panel's from the reading's start: a host that takes a press inside the
  // reading's own call (where the window and the page may take it) sees the panel waiting.
  panelReadAt = mouse_status_reads() + 1;
  mouse_status();
  return Reading{pc::regsOut.bx, static_cast<uint16_t>(pc::regsOut.cx >> 1), pc::regsOut.dx};
}

bool inside(const Control& c, const Reading& r) {
  return r.x >= c.x1 && r.x <= c.x2 && r.y >= c.y1 && r.y <= c.y2;
}

bool pressing(const Control& c, const Reading& r) { return r.buttons == LEFT_BUTTON_ONLY && inside(c, r); }

void draw_image(Sprite* const* image, int16_t x, int16_t y) {
  if (image == nullptr) return;
  mouse_hide();
  if (*image != nullptr) draw_sprite(x, y, -1, *image, 200);
  mouse_show();
}

ButtonCode handle(const Control& c) {
  draw_image(c.pressed, c.imageX, c.imageY);
  Reading r;
  do {
    r = read_mouse();
    blink_lamps(machineState.lampCount);
  } while (pressing(c, r));
  draw_image(c.released, c.imageX, c.imageY);
  if (c.cancellable) {
    r = read_mouse();
    if (r.buttons == LEFT_BUTTON_ONLY) return BTN_NONE;
  }
  return c.code;
}

}  // namespace

ButtonCode hit_test_panel() {
  const Reading r = read_mouse();
  if (r.buttons == LEFT_BUTTON_ONLY && r.y >= LINE_BAND_TOP && r.y <= LINE_BAND_BOTTOM) {
    for (const Control& c : LINE_BUTTONS) {
      if (r.x >= c.x1 && r.x <= c.x2) return handle(c);
    }
  }
  for (const Control& c : OTHER_CONTROLS) {
    if (pressing(c, r)) return handle(c);
  }
  return BTN_NONE;
}

std::span<const PanelArea> panel_areas() {
  static const auto areas = [] {
    std::array<PanelArea, std::size(LINE_BUTTONS) + std::size(OTHER_CONTROLS)> a{};
    size_t n = 0;
    for (const Control& c : LINE_BUTTONS) a[n++] = PanelArea{c.code, c.x1, c.x2, c.y1, c.y2};
    for (const Control& c : OTHER_CONTROLS) a[n++] = PanelArea{c.code, c.x1, c.x2, c.y1, c.y2};
    return a;
  }();
  return areas;
}

bool panel_listening() { return panelReadAt != 0 && panelReadAt == mouse_status_reads(); }
