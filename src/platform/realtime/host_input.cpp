/*
 * Merges the player's queue with an optional demo: the earlier moment of the two counts, and the
 * queue delivers first.
 */
#include "platform/realtime/host_input.h"

#include <algorithm>

namespace pc {

void HostInput::play_back(DemoReplay* replay) {
  demo_ = replay;
  queue_.take_player_input(replay == nullptr);
}

Clocks HostInput::earliest_due() const {
  return std::min(queue_.earliest_due(), demo_ ? demo_->next_input_time() : NEVER);
}

Clocks HostInput::next_event() const { return std::min(queue_.next_due(), demo_ ? demo_->next_event() : NEVER); }

bool HostInput::deliver_due() {
  queue_.deliver_due();
  if (!demo_) return false;
  demo_->run_due_events();
  return true;
}

bool HostInput::deliver_passed() {
  if (!demo_ || !demo_->due()) return false;
  demo_->run_due_events();
  return true;
}

Clocks HostInput::idle_limit(Clocks now, Clocks next) const {
  // Never before `now`, even when the demo's limit has passed: now 100, next 500, limit 90 gives
  // 100.
  return demo_ ? std::max(now, std::min(next, demo_->idle_limit())) : next;
}

}  // namespace pc
