#include "platform/pc/scheduler.h"

#include <algorithm>
#include <stdexcept>

namespace pc {

Scheduler::Scheduler(Pic& pic, Keyboard& keyboard) : pic_(pic), keyboard_(keyboard) {}

void Scheduler::reset() {
  time_.now_ = 0;
  quietUntil_ = 0;
  pollStreak_ = 0;
  lastInputEvent_ = 0;
  lastInputPoll_ = 0;
  lastPolls_ = {};
}

void Scheduler::add_source(EventSource& source) {
  if (sourceCount_ == MOST_SOURCES) throw std::logic_error("the scheduler takes no more event sources");
  sources_[sourceCount_++] = &source;
  quietUntil_ = 0;
}

void Scheduler::advance_through_events(Clocks t) {
  // The keyboard controller passes on its next byte as soon as the last one has been read, also
  // while the program waits.
  keyboard_.pass_on();
  // What each source has due, asked once a round: a source's event may change another's moment
  // only through what the interrupts run afterwards.
  std::array<Clocks, MOST_SOURCES> due;
  for (;;) {
    Clocks next = NEVER;
    for (size_t i = 0; i < sourceCount_; ++i) {
      due[i] = source_due(*sources_[i]);
      next = std::min(next, due[i]);
    }
    if (next > t) break;
    if (time_.now_ < next) time_.now_ = next;
    for (size_t i = 0; i < sourceCount_; ++i) {
      if (due[i] <= time_.now_) sources_[i]->run_due(time_.now_);
    }
    pic_.deliver();
    keyboard_.pass_on();
  }
  if (time_.now_ < t) time_.now_ = t;
  pic_.deliver();
  keyboard_.pass_on();
  find_quiet_time();
}

Clocks Scheduler::next_event_time() const {
  Clocks next = next_due();
  if (keyboard_.ready_to_pass_on()) next = std::min(next, time_.now_ + 1);
  return next;
}

}  // namespace pc
