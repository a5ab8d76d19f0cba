#include "platform/pc/scheduler.h"

#include <algorithm>
#include <stdexcept>

namespace pc {

void Scheduler::reset() {
  time_.now_ = 0;
  quietUntil_ = 0;
  pollStreak_ = 0;
  lastInputEvent_ = 0;
  lastInputPoll_ = 0;
  lastPolls_ = {};
}

void Scheduler::add_source(EventSource& source) {
  const bool timed = source.kind() == EventSource::Kind::TIMED;
  size_t& count = timed ? timedCount_ : followUpCount_;
  if (count == MOST_SOURCES) throw std::logic_error("the scheduler takes no more event sources of this kind");
  if (!timed) {
    // From now on the source keeps its flags in the scheduler's word.
    source.workBit_ = 1u << count;
    source.followUpFlags_ = &followUpFlags_;
    source.set_holds_work(source.holdsWork_);
    source.set_due_bound(source.dueBound_);
  }
  (timed ? timed_ : followUps_)[count++] = &source;
  quietUntil_ = 0;
}

void Scheduler::advance_through_events(Clocks t, bool followUpDue) {
  // What a follow-up source has due is done at once, also while the program waits (the keyboard
  // controller passes on its next byte as soon as the last one has been read).
  if (followUpDue) run_due_follow_ups();
  // What each timed source has due, asked once a round: a source's event may change another's
  // moment only through what the follow-ups (the interrupts) run afterwards.
  std::array<Clocks, MOST_SOURCES> due;
  for (;;) {
    Clocks next = NEVER;
    for (size_t i = 0; i < timedCount_; ++i) {
      due[i] = source_due(*timed_[i]);
      next = std::min(next, due[i]);
    }
    if (next > t) break;
    if (time_.now_ < next) time_.now_ = next;
    for (size_t i = 0; i < timedCount_; ++i) {
      if (due[i] <= time_.now_) timed_[i]->run_due(time_.now_);
    }
    run_follow_ups();
  }
  if (time_.now_ < t) time_.now_ = t;
  run_follow_ups();
  find_quiet_time();
}

Clocks Scheduler::next_event_time() const {
  Clocks next = next_due();
  // A follow-up's work takes its turn at the next clock.
  if (follow_up_due()) next = std::min(next, time_.now_ + 1);
  return next;
}

}  // namespace pc
