// The keyboard: the controller that passes scan codes one at a time through port 60h, and the
// BIOS keyboard handler (vector 9) with its buffer of 15 keys that kbhit and getch read.
//
// The controller holds the scan codes not yet passed on. It puts the next one into port 60h and
// raises line 1 once the last one has been read (by a handler reading port 60h); so while line 1 is
// masked and a program reads the port itself, keys never reach the BIOS buffer. The BIOS handler
// translates make codes into buffer entries (low byte the character of a US keyboard, high byte
// the scan code); Shift, Ctrl, Alt and Caps Lock give none; a full buffer drops the key.
//
// To the scheduler the controller is a follow-up source: a scan code ready to pass on is due at
// once, and passing on runs after every event.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "platform/pc/bus.h"
#include "platform/pc/event_source.h"

namespace pc {

class Pic;

class Keyboard : public PortDevice, public EventSource {
 public:
  explicit Keyboard(Pic& pic);
  void reset();

  // ---- the controller ----
  // A scan code of set 1 arrives from the keyboard.
  void receive(uint8_t code);
  // Puts the next scan code into port 60h when the last one has been read.
  void load_next_if_read() {
    if (ready_to_pass_on()) load_next();
  }
  // Passes on the waiting scan codes one by one, each delivered to its handler at once, for as
  // long as each is read (outside interrupts).
  void pass_on() {
    if (ready_to_pass_on()) pass_on_waiting();
  }
  // A scan code is waiting to be put into port 60h.
  bool ready_to_pass_on() const { return port60Read_ && waiting_; }

  // As a follow-up source.
  Clocks next_due() const override { return due_bound(); }
  void run_due(Clocks) override { pass_on(); }

  // ---- the BIOS ----
  // The BIOS handler of line 1.
  void bios_interrupt();
  // kbhit: a key (or the second half of an extended key) is waiting.
  bool key_waiting() const { return !buffer_.empty() || pendingScan_ >= 0; }
  bool buffer_empty() const { return buffer_.empty(); }
  bool second_half_waiting() const { return pendingScan_ >= 0; }
  // getch with a key in the buffer: its character; an extended key reads as 0 now and its scan
  // code at the next read (second_half).
  int read_key();
  int second_half();
  size_t buffered() const { return buffer_.size(); }

  // Port 60h.
  void port_out(uint16_t port, uint8_t value) override;
  uint8_t port_in(uint16_t port) override;

 private:
  void load_next();
  void pass_on_waiting();
  // Tells the scheduler's side whether a scan code is ready to pass on.
  void publish_work() {
    const bool ready = ready_to_pass_on();
    set_due_bound(ready ? AT_ONCE : NEVER);
    set_holds_work(ready);
  }

  Pic& pic_;
  std::deque<uint8_t> controller_;  // scan codes not yet in port 60h
  bool waiting_ = false;            // the controller holds a scan code
  uint8_t port60_ = 0;
  bool port60Read_ = true;
  bool extendedPrefix_ = false;
  std::deque<uint16_t> buffer_;  // BIOS buffer: low byte character, high byte scan code
  int pendingScan_ = -1;         // second half of an extended key already half read
  std::array<bool, 128> keyDown_{};
};

}  // namespace pc
