// The headless machine: virtual time, an input timeline and a script of actions.
#include "platform/headless.h"

namespace pc {

HeadlessMachine::HeadlessMachine() = default;

// A moment already past becomes the present. The multimap keeps events of equal time in the order
// they were added, so a key held for 0 clocks is still pressed before it is released.
void HeadlessMachine::at(Clocks t, std::function<void(HeadlessMachine&)> event) {
  timeline_.emplace(t < now() ? now() : t, std::move(event));
}

void HeadlessMachine::mouse_at(Clocks t, int driverX, int y, int buttons) {
  at(t, [driverX, y, buttons](HeadlessMachine& m) { m.input_mouse(driverX, y, buttons); });
}

void HeadlessMachine::key_at(Clocks t, uint16_t scanCode, Clocks holdFor) {
  at(t, [scanCode](HeadlessMachine& m) { m.input_key_press(scanCode); });
  at(t + holdFor, [scanCode](HeadlessMachine& m) { m.input_key_release(scanCode); });
}

void HeadlessMachine::close_at(Clocks t) {
  at(t, [](HeadlessMachine& m) { m.request_close(); });
}

void HeadlessMachine::then(Action action) { script_.push_back(std::move(action)); }

void HeadlessMachine::then_click(int x, int y, Clocks hold, int buttons) {
  // The times are taken when the action runs, not when it is queued: the pointer moves at once,
  // the button goes down 2 ms later and up after `hold`.
  then([x, y, hold, buttons](HeadlessMachine& m) {
    const Clocks t = m.now();
    const Clocks press = t + clocks_from_ms(2);
    m.mouse_screen_at(t, x, y, 0);
    m.mouse_screen_at(press, x, y, buttons);
    m.mouse_screen_at(press + hold, x, y, 0);
  });
}

void HeadlessMachine::then_key(uint16_t scanCode) {
  then([scanCode](HeadlessMachine& m) { m.key_at(m.now(), scanCode); });
}

void HeadlessMachine::then_close() {
  then([](HeadlessMachine& m) { m.close_at(m.now()); });
}

Clocks HeadlessMachine::next_backend_event() const {
  return timeline_.empty() ? UINT64_MAX : timeline_.begin()->first;
}

void HeadlessMachine::run_backend_events() {
  while (!timeline_.empty() && timeline_.begin()->first <= now()) {
    // Taken off the timeline before it runs, since the event may schedule others; one set for the
    // present runs in this same loop.
    auto event = std::move(timeline_.begin()->second);
    timeline_.erase(timeline_.begin());
    event(*this);
  }
}

bool HeadlessMachine::run_script_action() {
  // The program counts as waiting for input when it polled for input within the last 200 ms
  // (a wait loop may pause between its polls).
  const bool polling = lastInputPoll_ != 0 && now() <= lastInputPoll_ + clocks_from_ms(200);
  // A filled timeline holds the script back, so the events of one action are delivered before the
  // next action starts.
  if (script_.empty() || !timeline_.empty() || !polling || now() < lastInputEvent_ + settle_) return false;
  Action action = std::move(script_.front());
  script_.pop_front();
  // Counts as input, so the next action waits the settle time even if this one schedules nothing.
  lastInputEvent_ = now();
  action(*this);
  return true;
}

void HeadlessMachine::on_idle(Clocks next) {
  // Time stays put after an action, which may have scheduled events earlier than `next`.
  if (run_script_action()) return;
  if (next > timeLimit_) throw ProgramExit{STATUS_TIMED_OUT};
  advance_to(next);
}

void HeadlessMachine::on_wait_until(Clocks t) {
  // Unlike idling, the wait still goes on to `t` after an action.
  run_script_action();
  if (t > timeLimit_) throw ProgramExit{STATUS_TIMED_OUT};
  advance_to(t);
}

}  // namespace pc
