// How devices are reached: the I/O ports a device answers, and the services behind software
// interrupts. The virtual PC routes each port and each interrupt number to one of them.
#pragma once

#include <cstdint>

#include "platform/pc_numbers.h"
#include "platform/pc_types.h"

namespace pc {

class PortDevice {
 public:
  virtual void port_out(uint16_t port, uint8_t value) = 0;
  virtual uint8_t port_in(uint16_t port) = 0;

 protected:
  ~PortDevice() = default;
};

// A BIOS or driver service: the caller's registers in, the result registers out (`out` starts as
// a copy of `in`). `esdx` is the far pointer ES:DX of the functions that take one.
class InterruptService {
 public:
  virtual void call(const Regs& in, Regs& out, const void* esdx) = 0;

 protected:
  ~InterruptService() = default;
};

}  // namespace pc
