#include "platform/pc/scheduler.h"

#include <algorithm>
#include <bit>

#include "platform/pc/keyboard.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"

namespace pc {

namespace {
// Consecutive polls after which a busy wait is taken as idle and time skips to the next event.
constexpr int IDLE_POLL_STREAK = 12;
}  // namespace

Scheduler::Scheduler(Pit& pit, Pic& pic, Keyboard& keyboard) : pit_(pit), pic_(pic), keyboard_(keyboard) {}

void Scheduler::reset() {
  now_ = 0;
  pollStreak_ = 0;
  lastInputEvent_ = 0;
  lastInputPoll_ = 0;
  lastPolls_ = {};
}

void Scheduler::advance_to(Clocks t) {
  // The keyboard controller passes on its next byte as soon as the last one has been read, also
  // while the program waits.
  keyboard_.pass_on();
  for (;;) {
    const Clocks hostNext = hostEvents_ ? hostEvents_->next_event() : NEVER;
    const Clocks next = std::min(pit_.next_interrupt(), hostNext);
    if (next > t) break;
    if (now_ < next) now_ = next;
    pit_.run_due(now_);
    if (hostNext <= now_) hostEvents_->run_due_events();
    pic_.deliver();
    keyboard_.pass_on();
  }
  if (now_ < t) now_ = t;
  pic_.deliver();
  keyboard_.pass_on();
}

Clocks Scheduler::next_event_time() const {
  Clocks next = std::min(pit_.next_interrupt(), hostEvents_ ? hostEvents_->next_event() : NEVER);
  if (keyboard_.ready_to_pass_on()) next = std::min(next, now_ + 1);
  return next;
}

Clocks Scheduler::last_poll(PollKind kind) const { return lastPolls_[std::countr_zero(static_cast<unsigned>(kind))]; }

bool Scheduler::count_poll(PollKind kind) {
  if (kind & (POLL_KEYBOARD | POLL_MOUSE | POLL_PORT60)) lastInputPoll_ = now_;
  lastPolls_[std::countr_zero(static_cast<unsigned>(kind))] = now_;
  if (++pollStreak_ < IDLE_POLL_STREAK) return false;
  pollStreak_ = 0;
  return true;
}

}  // namespace pc
