// The mouse driver (INT 33h, functions 0 to 4) and the mouse behind it.
//
// The mouse reports to the driver through an interrupt on the cascade line (2): a position in
// driver coordinates (x 0..639, twice the mode-13h column; y 0..199) and the buttons (bit 0 left,
// bit 1 right) take effect when that interrupt is delivered. The driver keeps a hide counter
// (reset -1, show raises it up to 0, hide lowers it); at 0 it draws its 16 x 16 arrow into the
// frame buffer at the position, saving the pixels under it, and puts them back before it moves
// or hides the pointer. In text mode nothing is drawn. A mode set loses the pointer without
// putting anything back. Without a mouse, reset returns AX = 0 and every call does nothing.
// While the hide counter is below 0 the VGA's frame is open to the program (vga.h).
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/bus.h"

namespace pc {

class Vga;

class MouseDriver : public InterruptService {
 public:
  explicit MouseDriver(Vga& vga);
  void reset();

  void set_present(bool present) { present_ = present; }
  int x() const { return x_; }
  int y() const { return y_; }
  int buttons() const { return buttons_; }
  bool pointer_visible() const { return visible_; }
  int hide_counter() const { return counter_; }

  // The mouse moved or a button changed; seen by the driver at its next interrupt.
  void report(int x, int y, int buttons);
  // The driver's handler of the cascade line.
  void hardware_interrupt();
  // A mode set wiped the screen: the pointer is gone.
  void mode_changed() { visible_ = false; }

  // INT 33h.
  void call(const Regs& in, Regs& out, const void* esdx) override;

 private:
  void draw_pointer();
  void erase_pointer();
  void set_hide_counter(int counter);

  Vga& vga_;
  bool present_ = true;
  int x_ = 320, y_ = 100, buttons_ = 0;
  int reportedX_ = 320, reportedY_ = 100, reportedButtons_ = 0;
  bool reported_ = false;
  int counter_ = -1;
  bool visible_ = false;
  int savedX_ = 0, savedY_ = 0;
  std::array<int16_t, 16 * 16> savedUnder_{};
};

}  // namespace pc
