/*
 * Queues scan codes, feeds them through port 60h one at a time and turns them into BIOS key
 * entries. load_next fills the port and raises the line; port_in, called by a program or by
 * bios_interrupt, frees the port for the next code. A change to port60Read_ or waiting_ has to be
 * followed by publish_work, or the scheduler's due time goes stale.
 */
#include "platform/pc/keyboard.h"

#include "platform/pc/pic.h"

namespace pc {

namespace {

constexpr size_t KEY_BUFFER_SIZE = 15;

// US keyboard, set 1 scan codes 0..39h: character without and with shift (0: none).
constexpr char KEYS_PLAIN[] =
    "\0\x1b" "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
constexpr char KEYS_SHIFT[] =
    "\0\x1b" "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
constexpr int KEY_TABLE_SIZE = SC_CAPS_LOCK;

}  // namespace

Keyboard::Keyboard(Pic& pic) : pic_(pic) { reset(); }

void Keyboard::reset() {
  controller_.clear();
  waiting_ = false;
  port60_ = 0;
  port60Read_ = true;
  extendedPrefix_ = false;
  buffer_.clear();
  pendingScan_ = -1;
  keyDown_ = {};
  publish_work();
}

void Keyboard::receive(uint8_t code) {
  controller_.push_back(code);
  waiting_ = true;
  if (port60Read_) load_next();
  publish_work();
}

void Keyboard::load_next() {
  if (controller_.empty()) return;
  port60_ = controller_.front();
  controller_.pop_front();
  waiting_ = !controller_.empty();
  port60Read_ = false;
  publish_work();
  pic_.raise(IRQ_KEYBOARD);
}

void Keyboard::pass_on_waiting() {
  // load_next clears port60Read_, so the loop goes on only if the delivered handler has read the
  // port.
  while (ready_to_pass_on() && !pic_.in_interrupt()) {
    load_next();
    pic_.deliver();
  }
}

void Keyboard::port_out(uint16_t, uint8_t) {}

uint8_t Keyboard::port_in(uint16_t) {
  port60Read_ = true;
  publish_work();
  return port60_;
}

void Keyboard::bios_interrupt() {
  const uint8_t code = port_in(PORT_KEYBOARD_DATA);
  pic_.end_of_interrupt(IRQ_KEYBOARD);
  if (code == SCAN_EXTENDED) {
    extendedPrefix_ = true;
    return;
  }
  const bool extended = extendedPrefix_;
  extendedPrefix_ = false;
  const uint8_t scan = code & ~SCAN_BREAK;
  const bool make = !(code & SCAN_BREAK);
  // An extended code shares its low seven bits with a plain key, so it must not change that key's
  // state.
  if (!extended) keyDown_[scan] = make;
  if (!make) return;
  // Shift, Ctrl, Alt and Caps Lock give no character; the right-hand Ctrl and Alt come extended.
  if (scan == SC_LEFT_SHIFT || scan == SC_RIGHT_SHIFT || scan == SC_CTRL || scan == SC_ALT ||
      (!extended && scan == SC_CAPS_LOCK)) {
    return;
  }
  uint16_t entry = static_cast<uint16_t>(scan << 8);
  if (!extended && scan < KEY_TABLE_SIZE) {
    const bool shift = keyDown_[SC_LEFT_SHIFT] || keyDown_[SC_RIGHT_SHIFT];
    // With Shift held, scan 1Eh makes the entry 1E41h ('A'); an extended key keeps 0 as its low
    // byte.
    entry |= static_cast<uint8_t>(shift ? KEYS_SHIFT[scan] : KEYS_PLAIN[scan]);
  }
  if (buffer_.size() < KEY_BUFFER_SIZE) buffer_.push_back(entry);
}

int Keyboard::read_key() {
  // The buffer must not be empty here. Entry 4800h returns 0 and leaves 48h for second_half.
  const uint16_t entry = buffer_.front();
  buffer_.pop_front();
  const uint8_t ch = entry & 0xFF;
  if (ch == 0) pendingScan_ = entry >> 8;
  return ch;
}

int Keyboard::second_half() {
  const int scan = pendingScan_;
  pendingScan_ = -1;
  return scan;
}

}  // namespace pc
