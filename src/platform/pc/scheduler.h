// Virtual time, the events that fall due in it, and the busy-poll detection.
//
// Time is counted in interval-timer clocks from the start of a run. Every service call of the
// program moves it on by the call's cost (2 clocks by default); the host moves it on while the
// program waits or polls (advance_to). Moving on runs every event due on the way, in time order:
// channel 0's interrupt, and the host's own events (input at given moments); after each, pending
// interrupts are delivered and the keyboard controller passes on its next scan code.
//
// A program that only polls (the clock, the keyboard, the mouse, port 60h) is busy-waiting for
// something to change: after 12 polls in a row with no other call in between it counts as idle,
// and the host may let time skip to the next event.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/clocks.h"

namespace pc {

class Keyboard;
class Pic;
class Pit;

// Events of the host's own.
class EventSource {
 public:
  virtual Clocks next_event() const = 0;  // NEVER when there is none
  virtual void run_due_events() = 0;       // those due at the scheduler's current time

 protected:
  ~EventSource() = default;
};

enum PollKind : uint8_t { POLL_CLOCK = 1, POLL_KEYBOARD = 2, POLL_MOUSE = 4, POLL_PORT60 = 8, POLL_IDLE = 16 };

class Scheduler {
 public:
  Scheduler(Pit& pit, Pic& pic, Keyboard& keyboard);
  // A new run at time 0.
  void reset();
  void set_host_events(EventSource* events) { hostEvents_ = events; }

  Clocks now() const { return now_; }
  // Virtual clocks each service call takes, and the short pause of delay(0).
  void set_call_cost(Clocks c) { callCost_ = c; }
  void charge_call() { now_ += callCost_; }
  // Runs every event due up to `t` and sets the time to t (never back).
  void advance_to(Clocks t);
  // Earliest moment at which something the program can see will change.
  Clocks next_event_time() const;

  // A poll of the program's; true when it makes the program idle (the count starts again).
  bool count_poll(PollKind kind);
  // Any other call ends a run of polls.
  void count_other_call() { pollStreak_ = 0; }
  // When the program last polled the keyboard, the mouse or port 60h; when input last arrived.
  Clocks last_input_poll() const { return lastInputPoll_; }
  Clocks last_input_event() const { return lastInputEvent_; }
  void note_input_event() { lastInputEvent_ = now_; }
  // When the program last polled in this way (0: not yet).
  Clocks last_poll(PollKind kind) const;

 private:
  Pit& pit_;
  Pic& pic_;
  Keyboard& keyboard_;
  EventSource* hostEvents_ = nullptr;
  Clocks now_ = 0;
  Clocks callCost_ = 2;
  int pollStreak_ = 0;
  Clocks lastInputEvent_ = 0;
  Clocks lastInputPoll_ = 0;
  std::array<Clocks, 5> lastPolls_{};  // by the bit of each PollKind
};

}  // namespace pc
