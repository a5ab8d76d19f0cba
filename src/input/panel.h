// The machine's control panel: which control the left button presses.
#pragma once

#include <cstdint>
#include <span>

using ButtonCode = int8_t;
constexpr ButtonCode BTN_NONE = -1;
constexpr ButtonCode BTN_LINE0 = 0;
constexpr ButtonCode BTN_LINE1 = 1;
constexpr ButtonCode BTN_LINE2 = 2;
constexpr ButtonCode BTN_LINE3 = 3;
constexpr ButtonCode BTN_LINE4 = 4;
constexpr ButtonCode BTN_SPIN = 5;
constexpr ButtonCode BTN_COLLECT = 6;
constexpr ButtonCode BTN_COIN5 = 7;
constexpr ButtonCode BTN_COIN1 = 8;
constexpr ButtonCode BTN_PAGE_C = 9;
constexpr ButtonCode BTN_QUIT = 10;
constexpr ButtonCode BTN_PAGE_F = 11;

ButtonCode hit_test_panel();

// A control's hot rectangle in screen pixels (inclusive), for hosts that find controls for the
// player (keys, game pads, a press just beside a control).
struct PanelArea {
  ButtonCode code;
  int16_t x1, x2, y1, y2;
};
// Every control's hot rectangle, in the order the hit test tries them.
std::span<const PanelArea> panel_areas();
// Whether the mouse was last read by the hit test: the machine's panel waits for a press, and no
// other wait (a page, a win's lamps) would take it first.
bool panel_listening();
