// The programmable interval timer (8253/8254): three channels counting down the 1193182 Hz input
// clock, programmed through the mode register (43h) and the channels' ports (40h..42h).
//
// A count of 0 means 65536. Channel 0 raises interrupt line 0 every `count` clocks from the moment
// its count was loaded (in every counter mode: the game only uses it as a rate generator).
// Channel 2 drives the speaker (see speaker.h); every change of its mode or count is announced
// to the listener set with on_channel2_change. Read-back and latch commands are accepted and
// ignored; reading a channel's port gives FFh.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/pc/bus.h"
#include "platform/pc/clocks.h"
#include "platform/pc/event_source.h"

namespace pc {

class Pic;

class Pit : public PortDevice, public EventSource {
 public:
  struct Channel {
    uint8_t mode = PIT_SQUARE_WAVE;
    uint8_t access = PIT_LOW_THEN_HIGH;
    bool highNext = false;  // low-then-high access: the next byte is the high byte
    uint8_t lowLatch = 0;
    uint32_t count = 65536;  // 1..65536; channel 2: 0 while no count has been loaded since its mode
    Clocks loaded = 0;       // when the count was loaded
  };

  Pit(const VirtualTime& time, Pic& pic);
  // Power-on state: channels 0 and 1 at 65536 in mode 3, channel 2 with no count.
  void reset();

  const Channel& channel(int ch) const { return channels_[ch]; }
  uint32_t count(int ch) const { return channels_[ch].count; }
  uint8_t mode(int ch) const { return channels_[ch].mode; }
  void on_channel2_change(std::function<void()> listener) { channel2Listener_ = std::move(listener); }

  // Channel 0's interrupts: when the next falls due, and raising every one due by `now`.
  Clocks next_interrupt() const { return due_bound(); }
  void run_due(Clocks now) override;
  Clocks next_due() const override { return due_bound(); }

  void port_out(uint16_t port, uint8_t value) override;
  uint8_t port_in(uint16_t port) override;

 private:
  void write_count(int ch, uint8_t value);
  void write_mode(uint8_t command);
  void channel2_changed() {
    if (channel2Listener_) channel2Listener_();
  }

  const VirtualTime& time_;
  Pic& pic_;
  std::array<Channel, 3> channels_{};
  std::function<void()> channel2Listener_;
};

}  // namespace pc
