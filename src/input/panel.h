// The machine's control panel: which control the left button presses.
#pragma once

#include <cstdint>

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
