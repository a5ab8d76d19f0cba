/*
 * Delivers interrupt requests in priority order. Requests collect in a bit set that the mask
 * filters, and they run once interrupts are on and no handler is active. Unmasking a line, turning
 * interrupts on and the scheduler's follow-up step all lead to the same delivery loop.
 */
#include "platform/pc/pic.h"

namespace pc {

Pic::Pic() { reset(); }

// Handlers set with attach() survive a reset; only the vectors are emptied.
void Pic::reset() {
  enabled_ = true;
  inInterrupt_ = false;
  mask_ = 0;
  request_ = 0;
  set_holds_work(false);
  inService_ = 0;
  vectors_ = {};
}

void Pic::deliver_requests() {
  while (enabled_ && !inInterrupt_) {
    const uint8_t ready = static_cast<uint8_t>(request_ & ~mask_);
    if (!ready) break;
    int line = 0;
    while (!(ready & (1u << line))) ++line;
    // A line in service holds back itself and every line of lower priority.
    if (inService_ & ((2u << line) - 1)) break;
    request_ &= static_cast<uint8_t>(~(1u << line));
    inInterrupt_ = true;
    enabled_ = false;
    if (deviceHandlers_[line]) {
      deviceHandlers_[line]();
    } else {
      inService_ |= static_cast<uint8_t>(1u << line);
      InterruptHandler handler = vectors_[IRQ_VECTOR_BASE + line].handler;
      if (handler) {
        handler();
      } else {
        // With no handler to send it, the line must be ended here, or it would block itself and
        // all lower ones.
        end_of_interrupt(line);
      }
    }
    inInterrupt_ = false;
    enabled_ = true;
  }
  // The loop can stop with requests still masked or held back, so the scheduler must keep calling.
  set_holds_work(request_ != 0);
}

void Pic::enable() {
  if (inInterrupt_) return;  // the handler's flags come back with its return
  enabled_ = true;
  deliver();
}

void Pic::port_out(uint16_t port, uint8_t value) {
  if (port == PORT_PIC_COMMAND) {
    if (value != PIC_END_OF_INTERRUPT) return;
    for (int line = 0; line < 8; ++line) {  // the highest line in service
      if (inService_ & (1u << line)) {
        end_of_interrupt(line);
        return;
      }
    }
  } else if (port == PORT_PIC_MASK) {
    mask_ = value;
    deliver();
  }
}

uint8_t Pic::port_in(uint16_t port) { return port == PORT_PIC_MASK ? mask_ : 0xFF; }

}  // namespace pc
