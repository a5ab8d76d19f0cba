#include "platform/realtime/input_queue.h"

#include <algorithm>

#include "platform/virtual_pc.h"

namespace pc {

void InputQueue::clear() {
  pending_.clear();
  closeAt_ = NEVER;
  arrival_ = 0;
}

Clocks InputQueue::arrival() const { return std::max(arrival_, pc_.now()); }

void InputQueue::mouse(int dx, int dy, int buttons) {
  const int pressed = buttons & ~buttons_;
  const int released = buttons_ & ~buttons;
  if (dx == driverX_ && dy == driverY_ && !pressed && !released) return;
  driverX_ = dx, driverY_ = dy;
  buttons_ = buttons;
  Clocks pressedAt = 0;
  for (int b = 0; b < 2; ++b) {
    if (released & (1 << b)) pressedAt = std::max(pressedAt, buttonPressedAt_[b]);
  }
  const Clocks at = queue(Input{0, Input::MOUSE, dx, dy, buttons, 0}, released != 0, pressedAt);
  for (int b = 0; b < 2; ++b) {
    if (pressed & (1 << b)) buttonPressedAt_[b] = at;
  }
}

void InputQueue::key(uint16_t key, bool down) {
  const int i = key_index(key);
  if (!down && !keyHeld_[i]) return;
  const Clocks at = queue(Input{0, down ? Input::KEY_DOWN : Input::KEY_UP, 0, 0, 0, key}, !down, keyPressedAt_[i]);
  if (down && !keyHeld_[i]) keyPressedAt_[i] = at;
  keyHeld_[i] = down;
}

void InputQueue::release_everything() {
  for (int i = 0; i < 256; ++i) {
    if (keyHeld_[i]) key(static_cast<uint16_t>(i & 0x80 ? (SCAN_EXTENDED << 8) | (i & 0x7F) : i), false);
  }
  if (buttons_) {
    buttons_ = 0;
    queue(Input{0, Input::MOUSE, driverX_, driverY_, 0, 0}, true,
          std::max(buttonPressedAt_[0], buttonPressedAt_[1]));
  }
}

void InputQueue::close() {
  arrived_ = true;
  closeAt_ = std::min(closeAt_, arrival());
  if (closeAt_ <= pc_.now()) deliver_due();
}

Clocks InputQueue::queue(Input in, bool release, Clocks pressedAt) {
  Clocks at = arrival();
  if (!pending_.empty()) at = std::max(at, pending_.back().at);
  if (release) at = std::max(at, pressedAt + SHORTEST_PRESS);
  in.at = at;
  arrived_ = true;
  if (at <= pc_.now() && pending_.empty()) {
    deliver(in);
    pc_.advance_to(pc_.now());  // the driver's and the keyboard's interrupts run now
  } else {
    pending_.push_back(in);
  }
  return at;
}

Clocks InputQueue::next_due() const {
  return std::min(closeAt_, pending_.empty() ? NEVER : pending_.front().at);
}

void InputQueue::deliver_due() {
  if (closeAt_ <= pc_.now()) {
    closeAt_ = NEVER;
    deliver(Input{pc_.now(), Input::CLOSE, 0, 0, 0, 0});
  }
  while (!pending_.empty() && pending_.front().at <= pc_.now()) {
    const Input in = pending_.front();
    pending_.pop_front();
    deliver(in);
  }
}

void InputQueue::deliver(const Input& in) {
  if (log_) {
    Delivery d = in;
    d.at = pc_.now();
    log_->push_back(d);
  }
  switch (in.kind) {
    case Input::MOUSE:
      pc_.input_mouse(in.x, in.y, in.buttons);
      break;
    case Input::KEY_DOWN:
      pc_.input_key_press(in.key);
      break;
    case Input::KEY_UP:
      pc_.input_key_release(in.key);
      break;
    case Input::CLOSE:
      pc_.request_close();
      break;
  }
}

}  // namespace pc
