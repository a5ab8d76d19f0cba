// The headless host: virtual time, an input timeline and a script of actions.
#include "platform/headless_host.h"

namespace pc {

// A moment already past becomes now, so an event never lands behind the clock. Events at the same
// moment run in the order they were added, since a multimap puts equal keys last.
void HeadlessHost::at(Clocks t, std::function<void(HeadlessHost&)> event) {
  timeline_.emplace(t < now() ? now() : t, std::move(event));
  timeline_changed();
}

void HeadlessHost::mouse_at(Clocks t, int driverX, int y, int buttons) {
  at(t, [driverX, y, buttons](HeadlessHost& m) { m.pc().input_mouse(driverX, y, buttons); });
}

void HeadlessHost::key_at(Clocks t, uint16_t scanCode, Clocks holdFor) {
  at(t, [scanCode](HeadlessHost& m) { m.pc().input_key_press(scanCode); });
  at(t + holdFor, [scanCode](HeadlessHost& m) { m.pc().input_key_release(scanCode); });
}

void HeadlessHost::close_at(Clocks t) {
  at(t, [](HeadlessHost& m) { m.pc().request_close(); });
}

void HeadlessHost::then(Action action) { script_.push_back(std::move(action)); }

void HeadlessHost::then_click(int x, int y, Clocks hold, int buttons) {
  // Run at t, the default click moves the pointer at t, presses at t + 2 ms and releases at t + 82
  // ms.
  then([x, y, hold, buttons](HeadlessHost& m) {
    const Clocks t = m.now();
    const Clocks press = t + clocks_from_ms(2);
    m.mouse_screen_at(t, x, y, 0);
    m.mouse_screen_at(press, x, y, buttons);
    m.mouse_screen_at(press + hold, x, y, 0);
  });
}

void HeadlessHost::then_key(uint16_t scanCode) {
  then([scanCode](HeadlessHost& m) { m.key_at(m.now(), scanCode); });
}

void HeadlessHost::then_close() {
  then([](HeadlessHost& m) { m.close_at(m.now()); });
}

void HeadlessHost::run_events(VirtualPc&) {
  while (!timeline_.empty() && timeline_.begin()->first <= now()) {
    // The event leaves the timeline before it runs, because it may itself call at(); one it adds
    // for the present moment still runs in this loop.
    auto event = std::move(timeline_.begin()->second);
    timeline_.erase(timeline_.begin());
    timeline_changed();
    event(*this);
  }
}

bool HeadlessHost::run_script_action() {
  // The program counts as waiting for input when it polled for input within the last 200 ms
  // (a wait loop may pause between its polls).
  const Scheduler& s = pc_.scheduler();
  const bool polling = s.last_input_poll() != 0 && now() <= s.last_input_poll() + clocks_from_ms(200);
  // The timeline must be empty too, so a click's release has happened before the next action
  // starts.
  if (script_.empty() || !timeline_.empty() || !polling || now() < s.last_input_event() + settle_) return false;
  Action action = std::move(script_.front());
  script_.pop_front();
  pc_.scheduler().note_input_event();
  action(*this);
  return true;
}

void HeadlessHost::idle(VirtualPc& pc, Clocks next) {
  forget_speaker(pc);
  // Time stays put after an action, so that events it scheduled for now are not skipped over.
  if (run_script_action()) return;
  if (next > timeLimit_) throw ProgramExit{STATUS_TIMED_OUT};
  pc.advance_to(next);
}

void HeadlessHost::wait_until(VirtualPc& pc, Clocks t) {
  forget_speaker(pc);
  // Unlike idle, the wait still lasts until t; events the action adds before then fall due on the
  // way.
  run_script_action();
  if (t > timeLimit_) throw ProgramExit{STATUS_TIMED_OUT};
  pc.advance_to(t);
}

}  // namespace pc
