/*
 * Keeps the mouse state behind INT 33h and paints the pointer straight into the frame buffer.
 * report only stores the newest state; hardware_interrupt makes it current, and call answers the
 * program from that. Each draw_pointer saves the pixels it covers, and erase_pointer puts them
 * back, so the two must alternate, with visible_ telling which comes next.
 */
#include "platform/pc/mouse_driver.h"

#include <algorithm>

#include "platform/pc/vga.h"

namespace pc {

namespace {

// The driver's arrow pointer: B black outline, W white, '.' untouched. Hot spot top left.
constexpr const char* POINTER_SHAPE[16] = {
    "B...........", "BB..........", "BWB.........", "BWWB........", "BWWWB.......", "BWWWWB......",
    "BWWWWWB.....", "BWWWWWWB....", "BWWWWWWWB...", "BWWWWWBBBB..", "BWWBWWB.....", "BWB.BWWB....",
    "BB..BWWB....", "B....BWWB...", ".....BWWB...", "......BB....",
};
constexpr int POINTER_SIZE = 16;
constexpr int POINTER_SHAPE_W = 12;
constexpr uint8_t POINTER_BLACK = 0;
constexpr uint8_t POINTER_WHITE = 15;

}  // namespace

MouseDriver::MouseDriver(Vga& vga) : vga_(vga) { reset(); }

void MouseDriver::reset() {
  x_ = reportedX_ = 320;
  y_ = reportedY_ = 100;
  buttons_ = reportedButtons_ = 0;
  reported_ = false;
  set_hide_counter(-1);
  visible_ = false;
}

// While the pointer is hidden the program draws: the frame is open to it.
void MouseDriver::set_hide_counter(int counter) {
  counter_ = counter;
  vga_.set_open_to_program(counter_ < 0);
}

void MouseDriver::report(int x, int y, int buttons) {
  // Several reports before one interrupt overwrite each other, so only the last position and
  // buttons take effect.
  reportedX_ = std::clamp(x, 0, 639);
  reportedY_ = std::clamp(y, 0, SCREEN_H - 1);
  reportedButtons_ = buttons & (MOUSE_LEFT | MOUSE_RIGHT);
  reported_ = true;
}

void MouseDriver::hardware_interrupt() {
  if (!reported_) return;
  reported_ = false;
  const bool moved = reportedX_ != x_ || reportedY_ != y_;
  const bool shown = visible_;  // erasing clears the flag; the pointer comes back
  if (moved && shown) erase_pointer();
  x_ = reportedX_;
  y_ = reportedY_;
  buttons_ = reportedButtons_;
  // Drawn only after x_ and y_ are updated, since draw_pointer takes its place from them.
  if (moved && shown) draw_pointer();
}

void MouseDriver::draw_pointer() {
  visible_ = true;
  if (vga_.mode() != MODE_13H) {
    savedUnder_.fill(-1);  // nothing drawn in text mode
    return;
  }
  // Two driver units make one column: x 639 gives column 319, where only the arrow's first column
  // fits on the screen.
  savedX_ = x_ / 2;
  savedY_ = y_;
  uint8_t* screen = vga_.rows_to_write(savedY_, POINTER_SIZE);
  for (int r = 0; r < POINTER_SIZE; ++r) {
    for (int c = 0; c < POINTER_SIZE; ++c) {
      const int x = savedX_ + c, y = savedY_ + r;
      int16_t& saved = savedUnder_[r * POINTER_SIZE + c];
      // -1 marks a cell with nothing to put back; a saved pixel is 0 to 255, hence the signed
      // 16-bit cells.
      saved = -1;
      if (x >= SCREEN_W || y >= SCREEN_H) continue;
      uint8_t& pixel = screen[static_cast<size_t>(y) * SCREEN_W + x];
      saved = pixel;
      const char shape = c < POINTER_SHAPE_W ? POINTER_SHAPE[r][c] : '.';
      if (shape == 'B') pixel = POINTER_BLACK;
      if (shape == 'W') pixel = POINTER_WHITE;
    }
  }
}

void MouseDriver::erase_pointer() {
  uint8_t* screen = vga_.rows_to_write(savedY_, POINTER_SIZE);
  for (int r = 0; r < POINTER_SIZE; ++r) {
    for (int c = 0; c < POINTER_SIZE; ++c) {
      const int16_t saved = savedUnder_[r * POINTER_SIZE + c];
      // Uses the saved position, not x_ and y_, which may have changed since the drawing. Pixels
      // under the '.' cells are written back too.
      if (saved >= 0) screen[static_cast<size_t>(savedY_ + r) * SCREEN_W + savedX_ + c] = static_cast<uint8_t>(saved);
    }
  }
  visible_ = false;
}

void MouseDriver::call(const Regs& in, Regs& out, const void*) {
  out = in;
  if (!present_) {
    out.ax = 0;
    return;
  }
  switch (in.ax) {
    case MOUSE_RESET:
      // Erased before the counter drops below 0, because that opens the frame to the program.
      if (visible_) erase_pointer();
      set_hide_counter(-1);
      // The reported position is reset too, so an interrupt still pending does not move the
      // pointer back.
      x_ = reportedX_ = 320;
      y_ = reportedY_ = 100;
      out.ax = MOUSE_PRESENT;
      out.bx = 2;  // buttons
      break;
    case MOUSE_SHOW:
      // Hides nest: from 0, two hides give -2 and need two shows. A show at 0 does not count
      // further.
      if (counter_ < 0) set_hide_counter(counter_ + 1);
      // After mode_changed the counter may still be 0 with the pointer gone; a show then draws it
      // again.
      if (counter_ == 0 && !visible_) draw_pointer();
      break;
    case MOUSE_HIDE:
      if (visible_) erase_pointer();
      set_hide_counter(counter_ - 1);
      break;
    case MOUSE_STATUS:
      out.bx = static_cast<uint16_t>(buttons_);
      out.cx = static_cast<uint16_t>(x_);
      out.dx = static_cast<uint16_t>(y_);
      break;
    case MOUSE_SET_POSITION: {
      const bool visible = visible_;
      if (visible) erase_pointer();
      // Read as signed, so FFF6h is -10 and is clamped to 0, not to 639.
      x_ = reportedX_ = std::clamp<int>(static_cast<int16_t>(in.cx), 0, 639);
      y_ = reportedY_ = std::clamp<int>(static_cast<int16_t>(in.dx), 0, SCREEN_H - 1);
      if (visible) draw_pointer();
      break;
    }
    default:
      break;
  }
}

}  // namespace pc
