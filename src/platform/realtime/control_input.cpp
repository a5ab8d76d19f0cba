/*
 * Mouse and pad readings update one shared pointer and button state, which follow() passes to the
 * queue as mouse states. A key or pad button that belongs to a control instead borrows the pointer
 * through start_press(), and end_press() hands it back by calling follow(). While such a press is
 * on, follow() sends nothing, so the player's changes are only stored until it ends. Other keys go
 * to the queue as keys.
 */
#include "platform/realtime/control_input.h"

#include <algorithm>
#include <cmath>

#include "platform/pc_numbers.h"

namespace pc {

namespace {

constexpr int DRIVER_X_MAX = 639, DRIVER_Y_MAX = 199;

// The stick's tilt past the dead zone, -1..1.
double tilt(double a) {
  const double m = std::min(1.0, std::fabs(a));
  if (m <= ControlInput::PAD_DEAD_ZONE) return 0;
  // Rescaled so that speed grows from 0 at the dead zone's edge instead of jumping: a tilt of -0.6
  // gives -(0.6 - 0.2) / 0.8 = -0.5.
  return std::copysign((m - ControlInput::PAD_DEAD_ZONE) / (1 - ControlInput::PAD_DEAD_ZONE), a);
}

}  // namespace

void ControlInput::set_controls(ControlMap controls, std::function<bool()> panelListening) {
  controls_ = std::move(controls);
  panelListening_ = std::move(panelListening);
}

void ControlInput::clear() {
  mouseButtons_ = 0;
  padButtons_ = 0;
  padMoving_ = false;
  sentButtons_ = 0;
  moved_ = false;
  press_ = Press{};
}

int ControlInput::buttons() const { return mouseButtons_ | ((padButtons_ & PAD_CLICK) ? MOUSE_LEFT : 0); }

void ControlInput::send(Clocks at, int dx, int dy, int b) {
  queue_.mouse(at, std::clamp(dx, 0, DRIVER_X_MAX), std::clamp(dy, 0, DRIVER_Y_MAX), b);
}

void ControlInput::mouse(Clocks at, int dx, int dy, int b, int margin) {
  x_ = dx, y_ = dy;
  mouseButtons_ = b;
  follow(at, margin);
}

void ControlInput::follow(Clocks at, int margin) {
  if (press_.on) return;  // the control's press has the pointer until it ends
  const int b = buttons();
  const int px = static_cast<int>(x_), py = static_cast<int>(y_);
  // Only a fresh left press may be moved: with a button already down, a drag past a control would
  // jump onto it.
  if (!moved_ && sentButtons_ == 0 && b == MOUSE_LEFT && margin > 0 && panelListening_ && panelListening_()) {
    const int sx = px >> 1;
    if (const ControlArea* a = controls_.nearest(sx, py, margin)) {
      moved_ = true;
      // Doubled back to driver columns: with px 201 (sx 100) and x1 102 the offset is 4, and 205
      // is sent, screen column 102.
      offsetX_ = 2 * (std::clamp(sx, a->x1, a->x2) - sx);
      offsetY_ = std::clamp(py, a->y1, a->y2) - py;
    }
  }
  sentButtons_ = b;
  if (!moved_) {
    send(at, px, py, b);
    return;
  }
  send(at, px + offsetX_, py + offsetY_, b);
  if (b == 0) {
    // Released on the control: the pointer goes back under the player's hand.
    moved_ = false;
    send(at, px, py, 0);
  }
}

bool ControlInput::key(Clocks at, uint16_t scanCode, bool down, bool shortcut) {
  const auto control = controls_.empty() ? std::nullopt : control_of_key(scanCode);
  const bool pressing = press_.on && press_.source == scanCode;
  // A release that ends no press goes to the program too (which drops it unless it had the key
  // down, pressed as a shortcut).
  if (!control || (shortcut && !pressing) || (!down && !pressing)) {
    queue_.key(at, scanCode, down);
    return false;
  }
  // Key repeats, and another control's key during a press, start nothing but are still kept from
  // the program.
  if (down && !press_.on) start_press(at, *control, scanCode);
  if (!down && pressing) end_press(at);
  return true;
}

bool ControlInput::moves_pointer(double stickX, double stickY, uint32_t buttons) {
  return tilt(stickX) != 0 || tilt(stickY) != 0 || (buttons & (PAD_LEFT | PAD_RIGHT | PAD_UP | PAD_DOWN)) != 0;
}

void ControlInput::pad(Clocks at, double stickX, double stickY, uint32_t b, double seconds) {
  double vx = tilt(stickX), vy = tilt(stickY);
  if (b & PAD_LEFT) vx = -1;
  if (b & PAD_RIGHT) vx = 1;
  if (b & PAD_UP) vy = -1;
  if (b & PAD_DOWN) vy = 1;
  padMoving_ = moves_pointer(stickX, stickY, b);
  // A reading 2 seconds late counts as 0.1: 16 rows or 32 driver columns at full tilt.
  const double step = std::clamp(seconds, 0.0, PAD_LONGEST_STEP) * PAD_SPEED;
  // The driver counts columns twice.
  x_ = std::clamp(x_ + 2 * vx * step, 0.0, double(DRIVER_X_MAX));
  y_ = std::clamp(y_ + vy * step, 0.0, double(DRIVER_Y_MAX));
  const uint32_t changed = b ^ padButtons_;
  padButtons_ = b;
  // Runs before the control buttons, so that start_press() sees a click from this same reading and
  // gives way to it.
  follow(at, MOUSE_MARGIN);
  if (controls_.empty()) return;
  for (uint32_t bit = 1; bit != 0 && bit <= changed; bit <<= 1) {
    const auto control = (changed & bit) ? control_of_pad_button(bit) : std::nullopt;
    if (!control) continue;
    if ((b & bit) && !press_.on) start_press(at, *control, PAD_SOURCE | bit);
    if (!(b & bit) && press_.on && press_.source == (PAD_SOURCE | bit)) end_press(at);
  }
}

void ControlInput::start_press(Clocks at, ControlName control, uint32_t source) {
  const ControlArea* a = controls_.find(control);
  // A button the player holds stays the player's.
  if (!a || buttons() != 0 || sentButtons_ != 0) return;
  press_ = Press{true, source, at, 2 * a->centre_x(), a->centre_y()};
  // The pointer arrives with buttons up first, so the press begins on the control.
  send(at, press_.x, press_.y, 0);
  send(at, press_.x, press_.y, MOUSE_LEFT);
}

void ControlInput::end_press(Clocks at) {
  // A key let go after 30 ms is released at 80 ms.
  const Clocks t = std::max(at, press_.at + QUICK_HOLD);
  send(t, press_.x, press_.y, 0);
  press_.on = false;
  sentButtons_ = 0;
  // A mouse button pressed meanwhile reaches the queue here, unmoved because the margin is 0.
  follow(t, 0);
}

void ControlInput::release_everything(Clocks at) {
  // Must come first, as follow() is silent while a press is on.
  if (press_.on) end_press(at);
  mouseButtons_ = 0;
  padButtons_ = 0;
  padMoving_ = false;
  follow(at, 0);
  queue_.release_everything(at);
}

}  // namespace pc
