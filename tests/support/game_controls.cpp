/*
 * Puts mouse presses and condition checks on the headless host's timeline, and reads the game back
 * from video memory and the global machineState. A watch is a chain of timeline steps: each step
 * either ends the chain or queues the next one, so nothing blocks while a condition is pending.
 * Counters are read by matching pixels against the test sheet's digits, so they are only
 * recognised when the game draws digits cut from that sheet.
 */
#include "support/game_controls.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "game/machine.h"
#include "support/test_pictures.h"

namespace gametest {

// Neighbouring buttons are 43 pixels apart: k = 4 gives x = 31 + 172 = 203.
Point line_button(int k) { return {31 + 43 * k, 181}; }

void press(pc::HeadlessHost& m, Point p, pc::Clocks hold) {
  m.mouse_screen_at(m.now(), p.x, p.y, 1);
  m.mouse_screen_at(m.now() + hold, p.x, p.y, 0);
}

namespace {

// A watch's conditions, shared by all its steps: a step on the timeline then carries one pointer
// instead of copies of three functions (the benchmarks play whole games with watches running).
struct Watch {
  std::function<bool()> ready;
  std::function<void(pc::HeadlessHost&)> act;
  std::function<bool()> giveUp;
  pc::Clocks step;
};

// The first check comes one step after the call, not at once. giveUp is asked before ready, so
// when both hold the watch ends without acting.
void watch_step(pc::HeadlessHost& m, std::shared_ptr<const Watch> w) {
  m.at(m.now() + w->step, [w](pc::HeadlessHost& hm) {
    if (w->giveUp()) return;
    if (w->ready()) {
      w->act(hm);
      return;
    }
    watch_step(hm, w);
  });
}

}  // namespace

void watch(pc::HeadlessHost& m, std::function<bool()> ready, std::function<void(pc::HeadlessHost&)> act,
           std::function<bool()> giveUp, double stepMs) {
  watch_step(m, std::make_shared<const Watch>(
                    Watch{std::move(ready), std::move(act), std::move(giveUp), pc::clocks_from_ms(stepMs)}));
}

int read_counter(const uint8_t* vram, int y) {
  static const std::vector<std::vector<uint8_t>> digits = [] {
    std::vector<std::vector<uint8_t>> d;
    for (int i = 0; i <= 10; ++i) d.push_back(testpic::sheet_sprite_pixels("digitSprites", i));
    return d;
  }();
  int value = 0;
  bool started = false;
  for (int col = 0; col < 3; ++col) {
    int found = -1;
    for (int d = 0; d <= 10 && found < 0; ++d) {
      bool same = true;
      // Digits are 10 x 14 pixels and their places 13 columns apart, at x 265, 278 and 291. One
      // differing row rules a picture out.
      for (int r = 0; r < 14 && same; ++r)
        same = std::memcmp(vram + (y + r) * 320 + 265 + 13 * col, &digits[d][r * 10], 10) == 0;
      if (same) found = d;
    }
    // Picture 10 is the blank digit: only leading places may be blank, never the last one.
    if (found < 0 || (found == 10 && (started || col == 2))) return -1;
    // A leading blank leaves the value at 0, so blank, 4, 0 reads as 0, 4, 40.
    if (found == 10) continue;
    started = true;
    value = value * 10 + found;
  }
  return value;
}

bool any_line_bet() {
  for (int8_t b : machineState.lineBets)
    if (b > 0) return true;
  return false;
}

std::string report(int in, long totalIn, int out, long totalOut, int runPercent, int totalPercent) {
  char text[400];
  std::snprintf(text, sizeof text,
                "Peliin sy\x94tetyt rahat:  %4d mk     (%6ld mk)\n"
                "Pelist\x84 voitetut rahat: %4d mk     (%6ld mk)\n"
                "Palautusprosentti:      %4d %%      (%6d %% )\n",
                in, totalIn, out, totalOut, runPercent, totalPercent);
  return text;
}

}  // namespace gametest
