// The player's side of whole-game runs on the headless host: points on the machine's controls,
// a press and release put on the timeline, a watch that acts once a condition holds, the counters
// read back from the screen, and the text the program prints when it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/headless_host.h"

namespace gametest {

// A screen point inside a control's hot rectangle.
struct Point {
  int x, y;
};
constexpr Point COIN5 = {234, 25};
constexpr Point COIN1 = {276, 25};
constexpr Point SPIN = {285, 183};
constexpr Point COLLECT = {247, 60};
constexpr Point PAGE_C = {295, 60};
constexpr Point PAGE_F = {154, 14};
constexpr Point QUIT = {256, 22};
constexpr Point NOWHERE = {160, 60};  // on no control
// Line k's bet button, k 0..4.
Point line_button(int k);

// The left button goes down over p now and comes up `hold` later.
void press(pc::HeadlessHost& m, Point p, pc::Clocks hold = pc::clocks_from_ms(80));

// Puts a watch on the timeline: every `stepMs` it asks `ready`; once it holds, runs `act` and
// stops. `giveUp` ends the watch without acting. While a watch runs, the script waits.
void watch(
    pc::HeadlessHost& m, std::function<bool()> ready, std::function<void(pc::HeadlessHost&)> act,
    std::function<bool()> giveUp = [] { return false; }, double stepMs = 5);

// The value of three counter digits with their top at row y; -1 when they show no number.
// The digits are compared with the test sheet's digit pictures.
int read_counter(const uint8_t* vram, int y);

// Whether any line is bet now.
bool any_line_bet();

// The report the program prints at the end, and the line after it.
std::string report(int in, long totalIn, int out, long totalOut, int runPercent, int totalPercent);
inline const std::string CLOSING_LINE = "Karmu versio 1.0  (C) 1997 Karmu-pelit\n";

}  // namespace gametest
