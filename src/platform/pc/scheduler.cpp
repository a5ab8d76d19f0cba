#include "platform/pc/scheduler.h"

#include <algorithm>

namespace pc {

Scheduler::Scheduler(Pit& pit, Pic& pic, Keyboard& keyboard) : pit_(pit), pic_(pic), keyboard_(keyboard) {}

void Scheduler::reset() {
  now_ = 0;
  quietUntil_ = 0;
  pollStreak_ = 0;
  lastInputEvent_ = 0;
  lastInputPoll_ = 0;
  lastPolls_ = {};
}

void Scheduler::advance_through_events(Clocks t) {
  // The keyboard controller passes on its next byte as soon as the last one has been read, also
  // while the program waits.
  keyboard_.pass_on();
  for (;;) {
    const Clocks hostNext = host_next();
    const Clocks next = std::min(pit_.next_interrupt(), hostNext);
    if (next > t) break;
    if (now_ < next) now_ = next;
    pit_.run_due(now_);
    if (hostNext <= now_) host_->run_events(*pc_);
    pic_.deliver();
    keyboard_.pass_on();
  }
  if (now_ < t) now_ = t;
  pic_.deliver();
  keyboard_.pass_on();
  find_quiet_time();
}

Clocks Scheduler::next_event_time() const {
  Clocks next = std::min(pit_.next_interrupt(), host_next());
  if (keyboard_.ready_to_pass_on()) next = std::min(next, now_ + 1);
  return next;
}

}  // namespace pc
