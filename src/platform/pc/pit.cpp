/*
 * Turns writes to the timer ports into channel modes and counts, and channel 0's count into
 * periodic interrupt requests. The due bound holds the next interrupt's moment; loading a count
 * restarts it, and each run moves it one period on. Channel 2 raises nothing here and only
 * notifies its listener.
 */
#include "platform/pc/pit.h"

#include "platform/pc/pic.h"

namespace pc {

Pit::Pit(const VirtualTime& time, Pic& pic) : EventSource(true), time_(time), pic_(pic) { reset(); }

void Pit::reset() {
  channels_ = {};
  channels_[2].count = 0;
  set_due_bound(65536);
}

// Raises at most one request per call. The next moment is reckoned from the last due one, not from
// now, so a late call causes no drift.
void Pit::run_due(Clocks now) {
  if (next_interrupt() > now) return;
  pic_.raise(IRQ_TIMER);
  set_due_bound(next_interrupt() + channels_[0].count);
}

void Pit::port_out(uint16_t port, uint8_t value) {
  if (port == PORT_PIT_MODE) {
    write_mode(value);
  } else if (port >= PORT_PIT_CHANNEL0 && port <= PORT_PIT_CHANNEL2) {
    write_count(port - PORT_PIT_CHANNEL0, value);
  }
}

uint8_t Pit::port_in(uint16_t) { return 0xFF; }

void Pit::write_mode(uint8_t command) {
  const int ch = command >> 6;
  const int access = (command >> 4) & 3;
  if (ch == 3 || access == 0) return;  // read-back and latch commands: nothing to keep
  Channel& c = channels_[ch];
  c.access = static_cast<uint8_t>(access);
  // For example, B6h selects channel 2, low then high byte, mode 3.
  c.mode = static_cast<uint8_t>((command >> 1) & 7);
  if (c.mode > 5) c.mode -= 4;  // modes 6 and 7 are modes 2 and 3
  c.highNext = false;
  if (ch == 2) {
    c.count = 0;  // no count until one is written; mode 0 holds its output low meanwhile
    channel2_changed();
  }
}

void Pit::write_count(int ch, uint8_t value) {
  Channel& c = channels_[ch];
  if (c.access == PIT_LOW_BYTE) {
    c.count = value;
  } else if (c.access == PIT_HIGH_BYTE) {
    c.count = static_cast<uint32_t>(value) << 8;
  } else if (!c.highNext) {
    c.lowLatch = value;
    c.highNext = true;
    // After the low byte alone the old count stays in force. A9h then 04h loads 04A9h = 1193.
    return;
  } else {
    c.count = c.lowLatch | (static_cast<uint32_t>(value) << 8);
    c.highNext = false;
  }
  if (c.count == 0) c.count = 65536;
  c.loaded = time_.now();
  // The running period is dropped: the next interrupt comes a full new count from now.
  if (ch == 0) set_due_bound(c.loaded + c.count);
  if (ch == 2) channel2_changed();
}

}  // namespace pc
