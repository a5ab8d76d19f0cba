#include "platform/realtime/input_queue.h"

#include <algorithm>
#include <optional>

#include "platform/virtual_pc.h"

namespace pc {

void InputQueue::clear() {
  mouseLine_.clear();
  keyLine_.clear();
  closeAt_ = NEVER;
  deliveredButtons_ = buttons_;
  mouseChangedAt_ = NEVER;
  changed();
}

// In a service call's own step an interrupt handler may have carried time past the moment the
// step moved to, a moment at which a replay cannot stop: input arriving there is placed at the
// next clock, which the scheduler reaches as it reaches any event.
Clocks InputQueue::arrival(Clocks at) const { return std::max(at, pc_.now() + (pc_.at_service_call() ? 1 : 0)); }

void InputQueue::mouse(Clocks at, int dx, int dy, int buttons) {
  if (!takePlayerInput_) return;
  if (dx == driverX_ && dy == driverY_ && buttons == buttons_) return;
  const bool change = buttons != buttons_;
  driverX_ = dx, driverY_ = dy;
  buttons_ = buttons;
  queue(mouseLine_, Delivery{0, Delivery::MOUSE, dx, dy, buttons, 0}, at, change);
}

void InputQueue::key(Clocks at, uint16_t key, bool down) {
  if (!takePlayerInput_) return;
  const int i = key_index(key);
  if (!down && !keyHeld_[i]) return;
  keyHeld_[i] = down;
  queue(keyLine_, Delivery{0, down ? Delivery::KEY_DOWN : Delivery::KEY_UP, 0, 0, 0, key}, at, !down);
}

void InputQueue::release_everything(Clocks at) {
  for (int i = 0; i < 256; ++i) {
    if (keyHeld_[i]) key(at, static_cast<uint16_t>(i & 0x80 ? (SCAN_EXTENDED << 8) | (i & 0x7F) : i), false);
  }
  if (buttons_) mouse(at, driverX_, driverY_, 0);
}

void InputQueue::close(Clocks at) {
  arrived_ = true;
  closeAt_ = std::min(closeAt_, arrival(at));
  if (closeAt_ <= pc_.now()) deliver_due();
  changed();
}

void InputQueue::queue(Line& line, const Delivery& in, Clocks arrivesAt, bool held) {
  arrived_ = true;
  const Clocks at = arrival(arrivesAt);
  const Clocks hold = held ? LONGEST_HOLD : 0;
  Clocks latest = std::max(at, line.empty() ? 0 : line.back().latest) + hold;
  if (latest > at + hold + LONGEST_BACKLOG) {
    if (&line == &mouseLine_) {
      collapse_mouse(in, at, held);
      latest = std::max(at, line.empty() ? 0 : line.back().latest) + (held ? LONGEST_HOLD : 0);
    } else {
      for (Waiting& w : line) {
        w.held = false;
        w.latest = w.arrival;
      }
      latest = at;
      held = false;
    }
  }
  line.push_back(Waiting{in, at, latest, held});
  changed();
  if (line.size() == 1 && due(line) <= pc_.now()) {
    deliver_due();
    pc_.advance_to(pc_.now());  // the driver's and the keyboard's interrupts run now
  }
}

void InputQueue::collapse_mouse(const Delivery& in, Clocks at, bool& held) {
  // The program fell far behind the mouse: what waits gives way to the latest click (its press,
  // and its release when that waits too) and the latest state.
  std::optional<Delivery> seenUp, press, release;  // seenUp: the release of what the program saw
  int before = deliveredButtons_;
  for (const Waiting& w : mouseLine_) {
    const int b = w.input.buttons;
    if (!press && !seenUp && (deliveredButtons_ & ~b)) seenUp = w.input;
    if (b & ~before) {
      press = w.input;
      release.reset();
    } else if (press && (press->buttons & ~b)) {
      if (!release) release = w.input;
    }
    before = b;
  }
  mouseLine_.clear();
  int buttons = deliveredButtons_;
  // A button the program saw down comes up before the click kept presses it again.
  if (buttons != 0 && (press || seenUp || in.buttons != 0)) {
    const Delivery& where = seenUp ? *seenUp : in;
    mouseLine_.push_back(Waiting{Delivery{0, Delivery::MOUSE, where.x, where.y, 0, 0}, at, at + LONGEST_HOLD, true});
    buttons = 0;
  }
  if (press) {
    mouseLine_.push_back(Waiting{*press, at, at + 2 * LONGEST_HOLD, true});
    buttons = press->buttons;
  }
  if (release) {
    mouseLine_.push_back(Waiting{*release, at, at + 3 * LONGEST_HOLD, true});
    buttons = release->buttons;
  }
  held = in.buttons != buttons;
}

Clocks InputQueue::due(const Line& line) const {
  if (line.empty()) return NEVER;
  const Waiting& w = line.front();
  if (!w.held) return w.arrival;
  // It waits until the program has looked since the last change reached it: the mouse through its
  // driver, keys through the BIOS or port 60h.
  const Scheduler& s = pc_.scheduler();
  const bool mouse = w.input.kind == Delivery::MOUSE;
  const Clocks changed = mouse ? mouseChangedAt_ : keyDeliveredAt_[key_index(w.input.key)];
  if (changed == NEVER) return w.arrival;  // nothing before it to be seen
  const Clocks lastPoll =
      mouse ? s.last_poll(POLL_MOUSE) : std::max(s.last_poll(POLL_KEYBOARD), s.last_poll(POLL_PORT60));
  // A program that has not looked yet in this run (it is still starting up) cannot have missed
  // the change before: the hold lasts until its first look.
  if (lastPoll == 0) return NEVER;
  const Clocks seen = lastPoll > changed ? lastPoll : NEVER;
  return std::max(w.arrival, std::min(changed + LONGEST_HOLD, seen));
}

Clocks InputQueue::next_due() const { return std::min({closeAt_, due(mouseLine_), due(keyLine_)}); }

Clocks InputQueue::earliest_due() const {
  const Clocks mouse = mouseLine_.empty() ? NEVER : mouseLine_.front().arrival;
  const Clocks keys = keyLine_.empty() ? NEVER : keyLine_.front().arrival;
  return std::min({closeAt_, mouse, keys});
}

void InputQueue::deliver_due() {
  if (closeAt_ <= pc_.now()) {
    closeAt_ = NEVER;
    deliver(Delivery{pc_.now(), Delivery::CLOSE, 0, 0, 0, 0});
  }
  for (;;) {
    const Clocks mouseDue = due(mouseLine_), keyDue = due(keyLine_);
    if (std::min(mouseDue, keyDue) > pc_.now()) break;
    Line& line = mouseDue <= keyDue ? mouseLine_ : keyLine_;
    const Delivery in = line.front().input;
    line.pop_front();
    deliver(in);
  }
  changed();
}

void InputQueue::deliver(const Delivery& in) {
  if (log_) {
    Delivery d = in;
    d.at = pc_.now();
    log_->push_back(d);
  }
  switch (in.kind) {
    case Delivery::MOUSE:
      if (in.buttons != deliveredButtons_) mouseChangedAt_ = pc_.now();
      deliveredButtons_ = in.buttons;
      pc_.input_mouse(in.x, in.y, in.buttons);
      break;
    case Delivery::KEY_DOWN:
      keyDeliveredAt_[key_index(in.key)] = pc_.now();
      pc_.input_key_press(in.key);
      break;
    case Delivery::KEY_UP:
      pc_.input_key_release(in.key);
      break;
    case Delivery::CLOSE:
      pc_.request_close();
      break;
  }
}

}  // namespace pc
