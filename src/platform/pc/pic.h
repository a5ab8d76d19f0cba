// The interrupt controller (8259), the CPU's interrupt flag and the interrupt vector table.
//
// Lines 0..7 raise requests; a request is delivered when its line is unmasked, the interrupt flag
// is set, no interrupt is running, and no line of the same or higher priority (a lower number) is
// in service. Delivering marks the line in service and calls vector 8 + line; the handler ends it
// with an end of interrupt (port 20h, value 20h: the highest line in service). A line may instead
// be served by a device's own handler (the mouse driver on the cascade line), which is not marked
// in service. While a handler runs, interrupts stay off; they come back with its return.
//
// To the scheduler it is a follow-up source: after every event it delivers what it can; a request
// not yet delivered (masked, or behind a handler) keeps every call from passing quietly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/pc/bus.h"
#include "platform/pc/event_source.h"

namespace pc {

class Pic : public PortDevice, public EventSource {
 public:
  Pic();
  // Power-on state: nothing masked, requested or in service, interrupts on, empty vectors.
  void reset();

  void raise(int line) {
    request_ |= static_cast<uint8_t>(1u << line);
    set_holds_work(true);
  }
  // Runs every deliverable request, highest priority first.
  void deliver() {
    if (enabled_ && !inInterrupt_ && (request_ & ~mask_)) deliver_requests();
  }
  // End of interrupt for one line (what the BIOS handlers send).
  void end_of_interrupt(int line) { inService_ &= static_cast<uint8_t>(~(1u << line)); }
  // A line served by a device's own handler instead of the vector table.
  void attach(int line, std::function<void()> handler) { deviceHandlers_[line] = std::move(handler); }

  // The interrupt flag (CLI, STI). STI inside a handler has no effect until the handler returns.
  void disable() { enabled_ = false; }
  void enable();
  bool interrupts_enabled() const { return enabled_; }
  bool in_interrupt() const { return inInterrupt_; }
  // The program ended from inside a handler: the CPU is no longer in it.
  void abandon_interrupt() { inInterrupt_ = false; }

  FarVector vector(uint8_t n) const { return vectors_[n]; }
  void set_vector(uint8_t n, FarVector v) { vectors_[n] = v; }

  uint8_t mask() const { return mask_; }
  uint8_t in_service() const { return inService_; }

  // As a follow-up source: nothing of its own is due at once; while a request waits, deliver()
  // runs after every event.
  Clocks next_due() const override { return NEVER; }
  void run_due(Clocks) override { deliver(); }

  // Ports 20h (end of interrupt) and 21h (mask).
  void port_out(uint16_t port, uint8_t value) override;
  uint8_t port_in(uint16_t port) override;

 private:
  void deliver_requests();

  bool enabled_ = true;
  bool inInterrupt_ = false;
  uint8_t mask_ = 0;
  uint8_t request_ = 0;
  uint8_t inService_ = 0;
  std::array<FarVector, 256> vectors_{};
  std::array<std::function<void()>, 8> deviceHandlers_{};
};

}  // namespace pc
