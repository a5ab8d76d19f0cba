// A record of the program's calls that reach the hardware, for tests: port accesses, software
// interrupts, delays, the interrupt flag and the vector calls, each with its virtual time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/clocks.h"

namespace pc {

struct TraceEntry {
  enum Kind : uint8_t { PORT_OUT, PORT_IN, INT_CALL, DELAY, DISABLE, ENABLE, GET_VECTOR, SET_VECTOR };
  Kind kind;
  Clocks time;
  uint16_t a;                    // port; interrupt number; delay ms; vector number
  uint16_t b;                    // value written or read; AX of the call
  uint16_t c = 0, d = 0, e = 0;  // BX, CX, DX of the call (in), for INT_CALL
};

class Trace {
 public:
  void set_enabled(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }
  void add(const TraceEntry& e) {
    if (enabled_) entries_.push_back(e);
  }
  std::vector<TraceEntry>& entries() { return entries_; }
  const std::vector<TraceEntry>& entries() const { return entries_; }
  void clear() { entries_.clear(); }

 private:
  bool enabled_ = false;
  std::vector<TraceEntry> entries_;
};

}  // namespace pc
