#include "platform/realtime/input_queue.h"

#include <algorithm>

#include "platform/virtual_pc.h"

namespace pc {

void InputQueue::clear() {
  mouseLine_.clear();
  keyLine_.clear();
  closeAt_ = NEVER;
  arrival_ = 0;
  deliveredButtons_ = buttons_;
}

Clocks InputQueue::arrival() const { return std::max(arrival_, pc_.now()); }

void InputQueue::mouse(int dx, int dy, int buttons) {
  const int released = buttons_ & ~buttons;
  if (dx == driverX_ && dy == driverY_ && buttons == buttons_) return;
  driverX_ = dx, driverY_ = dy;
  buttons_ = buttons;
  queue(mouseLine_, Delivery{0, Delivery::MOUSE, dx, dy, buttons, 0}, released != 0);
}

void InputQueue::key(uint16_t key, bool down) {
  const int i = key_index(key);
  if (!down && !keyHeld_[i]) return;
  keyHeld_[i] = down;
  queue(keyLine_, Delivery{0, down ? Delivery::KEY_DOWN : Delivery::KEY_UP, 0, 0, 0, key}, !down);
}

void InputQueue::release_everything() {
  for (int i = 0; i < 256; ++i) {
    if (keyHeld_[i]) key(static_cast<uint16_t>(i & 0x80 ? (SCAN_EXTENDED << 8) | (i & 0x7F) : i), false);
  }
  if (buttons_) mouse(driverX_, driverY_, 0);
}

void InputQueue::close() {
  arrived_ = true;
  closeAt_ = std::min(closeAt_, arrival());
  if (closeAt_ <= pc_.now()) deliver_due();
}

void InputQueue::queue(Line& line, const Delivery& in, bool release) {
  arrived_ = true;
  const Clocks at = arrival();
  const Clocks hold = release ? LONGEST_HOLD : 0;
  Clocks latest = std::max(at, line.empty() ? 0 : line.back().latest) + hold;
  if (latest > at + hold + LONGEST_BACKLOG) {
    if (&line == &mouseLine_) {
      // The program fell far behind the mouse: what waits gives way to the latest click (the
      // press that this input releases) and the latest state.
      const bool pressWaits = release && (line.back().input.buttons & ~in.buttons) != 0;
      const Waiting press = line.back();
      line.clear();
      if (pressWaits) line.push_back(Waiting{press.input, press.arrival, at, false});
      release = pressWaits || (deliveredButtons_ & ~in.buttons) != 0;
      latest = at + (release ? LONGEST_HOLD : 0);
    } else {
      for (Waiting& w : line) {
        w.release = false;
        w.latest = w.arrival;
      }
      latest = at;
      release = false;
    }
  }
  line.push_back(Waiting{in, at, latest, release});
  if (line.size() == 1 && due(line) <= pc_.now()) {
    deliver_due();
    pc_.advance_to(pc_.now());  // the driver's and the keyboard's interrupts run now
  }
}

Clocks InputQueue::press_moment(const Waiting& w) const {
  if (w.input.kind == Delivery::MOUSE) {
    Clocks at = 0;
    const int released = deliveredButtons_ & ~w.input.buttons;
    for (int b = 0; b < 2; ++b) {
      if (released & (1 << b)) at = std::max(at, buttonDeliveredAt_[b]);
    }
    return at;
  }
  return keyDeliveredAt_[key_index(w.input.key)];
}

Clocks InputQueue::due(const Line& line) const {
  if (line.empty()) return NEVER;
  const Waiting& w = line.front();
  if (!w.release) return w.arrival;
  const Clocks pressed = press_moment(w);
  // The program looked since the press reached it: the mouse through its driver, keys through
  // the BIOS or port 60h.
  const Scheduler& s = pc_.scheduler();
  const Clocks lastPoll = w.input.kind == Delivery::MOUSE
                              ? s.last_poll(POLL_MOUSE)
                              : std::max(s.last_poll(POLL_KEYBOARD), s.last_poll(POLL_PORT60));
  const Clocks seen = lastPoll > pressed ? lastPoll : NEVER;
  return std::max(w.arrival, std::min(pressed + LONGEST_HOLD, seen));
}

Clocks InputQueue::next_due() const { return std::min({closeAt_, due(mouseLine_), due(keyLine_)}); }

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
}

void InputQueue::deliver(const Delivery& in) {
  if (log_) {
    Delivery d = in;
    d.at = pc_.now();
    log_->push_back(d);
  }
  switch (in.kind) {
    case Delivery::MOUSE:
      for (int b = 0; b < 2; ++b) {
        if (in.buttons & ~deliveredButtons_ & (1 << b)) buttonDeliveredAt_[b] = pc_.now();
      }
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
