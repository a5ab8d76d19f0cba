// The player's input on its way from a real-time host (a window, a page) to the virtual PC.
//
// The host reports the mouse in driver coordinates and keys as scan codes the moment they happen.
// A program polls the state of the mouse and the keyboard, so a press released again before the
// program looked would be missed: a release is held back until its press has been down for
// SHORTEST_PRESS, and everything after it waits its turn, in order. What is not held back reaches
// the virtual PC at once.
//
// A host that paces virtual time places arriving input at a moment of its choosing (set_arrival,
// after the present); the scheduler then delivers it when time reaches that moment, exactly as
// the headless machine delivers its timeline. The player's requests to close take the same way,
// but never wait behind other input.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/pc/clocks.h"

namespace pc {

class VirtualPc;

class InputQueue {
 public:
  // A key or button is seen down at least this long, however quickly it was released.
  static constexpr Clocks SHORTEST_PRESS = clocks_from_ms(30);

  // What reached the virtual PC, and when.
  struct Delivery {
    enum Kind : uint8_t { MOUSE, KEY_DOWN, KEY_UP, CLOSE };
    Clocks at;
    Kind kind;
    int x, y, buttons;  // MOUSE
    uint16_t key;       // KEY_DOWN, KEY_UP
    bool operator==(const Delivery&) const = default;
  };

  explicit InputQueue(VirtualPc& pc) : pc_(pc) {}
  // A new run: nothing waiting, nothing held.
  void clear();

  // Input that arrives from now on is placed at virtual moment `t` (or the present, if later).
  // Without it, input is placed at the present and reaches the virtual PC at once.
  void set_arrival(Clocks t) { arrival_ = t; }

  // The mouse at a driver position (x 0..639, y 0..199) with its buttons (bit 0 left, 1 right).
  void mouse(int driverX, int driverY, int buttons);
  // A key down or up, as a scan code (extended keys as 0xE0nn). An up without a down is dropped.
  void key(uint16_t key, bool down);
  // Every key and button up (the host lost the focus).
  void release_everything();
  // The player asks the program to end (the virtual PC's request_close, at the arrival moment).
  void close();
  // A close request is waiting to be delivered.
  bool close_waiting() const { return closeAt_ != NEVER; }

  int buttons() const { return buttons_; }
  // Input arrived since the last call (and the flag is cleared).
  bool take_arrived() {
    const bool a = arrived_;
    arrived_ = false;
    return a;
  }
  // When the next held-back input is due (NEVER when none), and delivering those due now.
  Clocks next_due() const;
  void deliver_due();

  // Every delivery is also added to `log` (null: none), for tests and recordings.
  void log_deliveries(std::vector<Delivery>* log) { log_ = log; }

 private:
  using Input = Delivery;
  static int key_index(uint16_t key) { return (key & 0x7F) | (is_extended(key) ? 0x80 : 0); }
  Clocks arrival() const;
  // Queues the input and returns the moment it is due.
  Clocks queue(Input in, bool release, Clocks pressedAt);
  void deliver(const Input& in);

  VirtualPc& pc_;
  int buttons_ = 0;
  int driverX_ = 320, driverY_ = 100;
  std::array<Clocks, 2> buttonPressedAt_{};
  std::array<Clocks, 256> keyPressedAt_{};
  std::array<bool, 256> keyHeld_{};
  std::deque<Input> pending_;
  Clocks arrival_ = 0;
  Clocks closeAt_ = NEVER;
  bool arrived_ = false;
  std::vector<Delivery>* log_ = nullptr;
};

}  // namespace pc
