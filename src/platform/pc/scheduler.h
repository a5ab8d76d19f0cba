// Virtual time, the events that fall due in it, and the busy-poll detection.
//
// Time is counted in interval-timer clocks from the start of a run. Every service call of the
// program moves it on by the call's cost (2 clocks by default); the host moves it on while the
// program waits or polls (advance_to). Moving on runs every event due on the way, in time order,
// from the timed sources registered (add_source); after each, and at every step of time, the
// follow-up sources run in the order they were added. A follow-up source with something due
// (a scan code to pass on) runs first when the time moves on.
//
// A program that only polls (the clock, the keyboard, the mouse, port 60h) is busy-waiting for
// something to change: after 12 polls in a row with no other call in between it counts as idle,
// and the host may let time skip to the next event.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "platform/pc/clocks.h"
#include "platform/pc/event_source.h"

namespace pc {

enum PollKind : uint8_t { POLL_CLOCK = 1, POLL_KEYBOARD = 2, POLL_MOUSE = 4, POLL_PORT60 = 8, POLL_IDLE = 16 };

class Scheduler {
 public:
  // How many event sources of each kind it takes.
  static constexpr size_t MOST_SOURCES = 4;

  // A new run at time 0.
  void reset();
  // A source whose events run on the way; timed sources due at the same moment run in the order
  // they were added, and so do the follow-up sources after every event. Added before the first
  // call, each for as long as the scheduler lives.
  void add_source(EventSource& source);

  const VirtualTime& time() const { return time_; }
  Clocks now() const { return time_.now_; }
  // Virtual clocks each service call takes, and the short pause of delay(0).
  void set_call_cost(Clocks c) { callCost_ = c; }
  Clocks call_cost() const { return callCost_; }
  void charge_call() { time_.now_ += callCost_; }
  // Runs every event due up to `t` and sets the time to t (never back).
  void advance_to(Clocks t) {
    // Most calls find nothing due: the time moves, and the follow-ups that hold work run (a
    // handler may have read port 60h).
    const uint32_t followUps = followUpFlags_;
    const bool work = (followUps & WORK_BITS) != 0;
    const bool followUpDue = work && (followUps & DUE_BITS) != 0;
    if (followUpDue || next_due() <= t) {
      advance_through_events(t, followUpDue);
      return;
    }
    if (time_.now_ < t) time_.now_ = t;
    if (work) {
      run_follow_ups();
      find_quiet_time();
    } else {
      quietUntil_ = stepEveryCall_ ? 0 : due_bound();
    }
  }
  // Nothing is due now, nothing waits to be delivered, and no step at every call was asked for:
  // a service call only passes its time. One comparison, as every call makes it.
  bool nothing_due() const { return time_.now_ < quietUntil_; }
  // The timer, the interrupt controller, the keyboard or another source's work may have changed
  // (a port was written, input arrived, the host published a new moment): the next service call
  // looks at them again: the quiet time ends. Whatever changes them outside the scheduler's own
  // moving on says so here.
  void end_quiet_time() { quietUntil_ = 0; }
  // While on, no call counts as quiet: each one takes its step (a host that sees every call, a
  // close request not yet given to the program).
  void step_every_call(bool on) {
    stepEveryCall_ = on;
    quietUntil_ = 0;
  }
  // Earliest moment at which something the program can see will change.
  Clocks next_event_time() const;

  // A poll of the program's; true when it makes the program idle (the count starts again).
  bool count_poll(PollKind kind) {
    if (kind & (POLL_KEYBOARD | POLL_MOUSE | POLL_PORT60)) lastInputPoll_ = time_.now_;
    lastPolls_[std::countr_zero(static_cast<unsigned>(kind))] = time_.now_;
    if (++pollStreak_ < IDLE_POLL_STREAK) return false;
    pollStreak_ = 0;
    return true;
  }
  // Any other call ends a run of polls.
  void count_other_call() { pollStreak_ = 0; }
  // When the program last polled the keyboard, the mouse or port 60h; when input last arrived.
  Clocks last_input_poll() const { return lastInputPoll_; }
  Clocks last_input_event() const { return lastInputEvent_; }
  void note_input_event() { lastInputEvent_ = time_.now_; }
  // When the program last polled in this way (0: not yet).
  Clocks last_poll(PollKind kind) const { return lastPolls_[std::countr_zero(static_cast<unsigned>(kind))]; }

 private:
  // Consecutive polls after which a busy wait is taken as idle and time skips to the next event.
  static constexpr int IDLE_POLL_STREAK = 12;

  // When a source has something due: its bound, when that is the moment itself.
  static Clocks source_due(const EventSource& source) {
    return source.bound_is_due() ? source.due_bound() : source.next_due();
  }
  // The earliest moment a timed source has something due (NEVER: none), and a moment no later.
  Clocks next_due() const {
    Clocks next = NEVER;
    for (size_t i = 0; i < timedCount_; ++i) next = std::min(next, source_due(*timed_[i]));
    return next;
  }
  Clocks due_bound() const {
    Clocks bound = NEVER;
    for (size_t i = 0; i < timedCount_; ++i) bound = std::min(bound, timed_[i]->due_bound());
    return bound;
  }
  // Each follow-up source's flags, one bit each (EventSource): holds work, and has something due.
  static constexpr uint32_t WORK_BITS = (1u << MOST_SOURCES) - 1;
  static constexpr uint32_t DUE_BITS = WORK_BITS << EventSource::DUE_SHIFT;
  static_assert(MOST_SOURCES <= EventSource::DUE_SHIFT, "a follow-up source's two bits stay apart");
  // A follow-up source holds work (one with something due always does).
  bool follow_ups_hold_work() const { return (followUpFlags_ & WORK_BITS) != 0; }
  // A follow-up source has something due at once.
  bool follow_up_due() const { return (followUpFlags_ & DUE_BITS) != 0; }
  // Each follow-up source whose flag `shift` up is set, in order; the flags are read again after
  // each, since a source's work may give a later one work (a handler reading port 60h).
  void run_follow_ups_flagged(unsigned shift) {
    for (unsigned i = 0;;) {
      const uint32_t left = (followUpFlags_ >> shift) & WORK_BITS & (~0u << i);
      if (!left) return;
      i = static_cast<unsigned>(std::countr_zero(left));
      followUps_[i]->run_due(time_.now_);
      ++i;
    }
  }
  // Each follow-up source that holds work, in order (one that holds none has nothing to do).
  void run_follow_ups() {
    if (followUpFlags_ & WORK_BITS) run_follow_ups_flagged(0);
  }
  void run_due_follow_ups() { run_follow_ups_flagged(EventSource::DUE_SHIFT); }
  void advance_through_events(Clocks t, bool followUpDue);
  // Until when calls need nothing done: the first moment a timed source may have something due;
  // none while a follow-up source holds work or every call takes its step.
  void find_quiet_time() { quietUntil_ = stepEveryCall_ || follow_ups_hold_work() ? 0 : due_bound(); }

  std::array<EventSource*, MOST_SOURCES> timed_{};
  size_t timedCount_ = 0;
  std::array<EventSource*, MOST_SOURCES> followUps_{};
  size_t followUpCount_ = 0;
  uint32_t followUpFlags_ = 0;  // each follow-up source's flags, kept by the source
  VirtualTime time_;
  Clocks quietUntil_ = 0;
  bool stepEveryCall_ = true;
  Clocks callCost_ = 2;
  int pollStreak_ = 0;
  Clocks lastInputEvent_ = 0;
  Clocks lastInputPoll_ = 0;
  std::array<Clocks, 5> lastPolls_{};  // by the bit of each PollKind
};

}  // namespace pc
