// The headless machine: the virtual PC in virtual time, for tests and tools.
//
// Time advances only while the program waits or polls, and idle stretches are skipped, so that a
// minute of play takes milliseconds. Input comes from a timeline of events at fixed moments and
// from a script of actions, each run once the program is polling for input and has had no input
// for a while. The same run with the same input gives the same result.
#pragma once

#include <functional>
#include <map>

#include "platform/machine.h"

namespace pc {

class HeadlessMachine : public Machine {
 public:
  HeadlessMachine();

  // ---- the timeline: events at fixed virtual moments (clocks since the run began) ----
  void at(Clocks t, std::function<void(HeadlessMachine&)> event);
  void mouse_at(Clocks t, int driverX, int y, int buttons);
  // Screen coordinates (x 0..319): the driver reports x doubled.
  void mouse_screen_at(Clocks t, int x, int y, int buttons) { mouse_at(t, 2 * x, y, buttons); }
  void key_at(Clocks t, uint16_t scanCode, Clocks holdFor = clocks_from_ms(60));
  void close_at(Clocks t);

  // ---- the script: actions run one by one, each when the program waits for input ----
  using Action = std::function<void(HeadlessMachine&)>;
  void then(Action action);
  // Ready-made actions. Each schedules its events from the moment it runs.
  void then_click(int x, int y, Clocks hold = clocks_from_ms(80), int buttons = 1);
  void then_key(uint16_t scanCode);
  void then_close();
  // A script action runs when the program is polling for input (keyboard, mouse, port 60h, also
  // between the delays of a wait loop) and has had no input event for this long (default 300 ms).
  void set_settle_time(Clocks c) { settle_ = c; }
  size_t script_left() const { return script_.size(); }

  // The run ends with STATUS_TIMED_OUT once virtual time passes this (default one hour).
  void set_time_limit(Clocks t) { timeLimit_ = t; }

  // Renders the speaker timeline of the run to a 16-bit mono WAV file.
  bool save_speaker_wav(const std::filesystem::path& file, int sampleRate = 48000) const;

 protected:
  Clocks next_backend_event() const override;
  void run_backend_events() override;
  void on_idle(Clocks next) override;
  void on_wait_until(Clocks t) override;

 private:
  bool run_script_action();
  std::multimap<Clocks, std::function<void(HeadlessMachine&)>> timeline_;
  std::deque<Action> script_;
  Clocks settle_ = clocks_from_ms(300);
  Clocks timeLimit_ = static_cast<Clocks>(3600) * PIT_HZ;
};

// Scan codes of set 1 that the tests and tools use.
enum ScanCode : uint16_t {
  SC_ESC = 0x01,
  SC_1 = 0x02,
  SC_ENTER = 0x1C,
  SC_SPACE = 0x39,
  SC_A = 0x1E,
  SC_M = 0x32,
  SC_UP = 0xE048,
  SC_DOWN = 0xE050,
};

}  // namespace pc
