// The headless host: the virtual PC in virtual time, for tests and tools.
//
// Time advances only while the program waits or polls, and idle stretches are skipped, so that a
// minute of play takes milliseconds. Input comes from a timeline of events at fixed moments and
// from a script of actions, each run once the program is polling for input and has had no input
// for a while. The same run with the same input gives the same result.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The services come with it: the tests and tools that use the headless host call them too.
#include "platform/pc.h"
#include "platform/virtual_pc.h"

namespace pc {

// How much of the speaker's past a headless host keeps.
enum class SpeakerHistory : uint8_t {
  RECENT,     // from the last moment the program waited or polled: a run of any length takes the
              // same memory
  WHOLE_RUN,  // from the start of the run: for a WAV of the whole run or a look at every tone
};

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(SpeakerHistory history = SpeakerHistory::RECENT) : speakerHistory_(history) {
    set_sees_every_call(false);
  }
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  VirtualPc& pc() { return pc_; }
  const VirtualPc& pc() const { return pc_; }
  int run_program(int (*entry)(int, char**), const std::vector<std::string>& args) {
    return pc_.run_program(entry, args);
  }
  Clocks now() const { return pc_.now(); }

  // ---- the timeline: events at fixed virtual moments (clocks since the run began) ----
  void at(Clocks t, std::function<void(HeadlessHost&)> event);
  void mouse_at(Clocks t, int driverX, int y, int buttons);
  // Screen coordinates (x 0..319): the driver reports x doubled.
  void mouse_screen_at(Clocks t, int x, int y, int buttons) { mouse_at(t, 2 * x, y, buttons); }
  void key_at(Clocks t, uint16_t scanCode, Clocks holdFor = clocks_from_ms(60));
  void close_at(Clocks t);

  // ---- the script: actions run one by one, each when the program waits for input ----
  using Action = std::function<void(HeadlessHost&)>;
  void then(Action action);
  // Ready-made actions. Each schedules its events from the moment it runs.
  void then_click(int x, int y, Clocks hold = clocks_from_ms(80), int buttons = MOUSE_LEFT);
  void then_key(uint16_t scanCode);
  void then_close();
  // A script action runs when the program is polling for input (keyboard, mouse, port 60h, also
  // between the delays of a wait loop) and has had no input event for this long (default 300 ms).
  void set_settle_time(Clocks c) { settle_ = c; }
  size_t script_left() const { return script_.size(); }

  // The run ends with STATUS_TIMED_OUT once virtual time passes this (default one hour).
  void set_time_limit(Clocks t) { timeLimit_ = t; }


  // ---- the host's side ----
  void idle(VirtualPc& pc, Clocks next) override;
  void wait_until(VirtualPc& pc, Clocks t) override;
  void run_events(VirtualPc& pc) override;

 protected:
  // The moment of the earliest event on the timeline (NEVER: none).
  Clocks timeline_next() const { return timeline_.empty() ? NEVER : timeline_.begin()->first; }
  // Tells the virtual PC how soon one of the host's own events may fall due; called whenever
  // the timeline changes.
  virtual void publish_next_event() { set_next_event(timeline_next()); }

 private:
  bool run_script_action();
  // A recent history is let go in batches: forgetting is a search and a move.
  void forget_speaker(VirtualPc& pc) {
    if (speakerHistory_ == SpeakerHistory::RECENT && pc.speaker().timeline().size() > 256) {
      pc.speaker().forget_before(pc.now());
    }
  }
  void timeline_changed() { publish_next_event(); }

  std::multimap<Clocks, std::function<void(HeadlessHost&)>> timeline_;
  std::deque<Action> script_;
  Clocks settle_ = clocks_from_ms(300);
  Clocks timeLimit_ = static_cast<Clocks>(3600) * PIT_HZ;
  SpeakerHistory speakerHistory_;
  VirtualPc pc_{*this};
};

}  // namespace pc
