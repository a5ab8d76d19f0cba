// The player's input on its way from a real-time host (a window, a page) to the virtual PC.
//
// The host reports the mouse in driver coordinates and keys as scan codes the moment they happen.
// A program polls the state of the mouse and the keyboard, so a click quicker than the program's
// look would be missed: each change of the buttons (a press, a release) is held back until the
// program has read the mouse since the change before it reached it, and a key's release until it
// has read the keyboard since the key's press; LONGEST_HOLD at most, once the program has looked
// at all (before its first look, at its start-up, a change waits for that look). The mouse and
// the keys each wait in their own line, in order; a request to close waits behind nothing.
//
// The lines are bounded: no input is due later than LONGEST_BACKLOG after it arrived (and its own
// hold). Past that, the mouse's waiting input is dropped for its latest click and state (a burst
// of clicks while the program was busy), and waiting keys lose their holds (their characters
// still reach the keyboard, in order).
//
// Each input comes with the virtual moment it arrives at. A host that paces virtual time chooses
// one after the present; the scheduler then delivers it when time reaches that moment, exactly as
// the headless host delivers its timeline. Input arriving at the present (or a moment already
// past) is placed at the present, and what is not held back reaches the virtual PC at once; in a
// service call's own step (the host's hook) it is placed at the next clock, where the scheduler
// delivers it, so that a demo's replay meets it at the same moment and step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/pc/clocks.h"

namespace pc {

class VirtualPc;

class InputQueue {
 public:
  // Longest wait of input behind earlier input in its line.
  static constexpr Clocks LONGEST_BACKLOG = clocks_from_ms(250);
  // A change waits this long at most for the program to look at the one before it (longer than
  // the game's busiest stretch without a look at the mouse: a coin's animation and its sounds).
  static constexpr Clocks LONGEST_HOLD = clocks_from_ms(1000);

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
  // Called whenever what waits changes, so that the host can publish earliest_due() to the
  // virtual PC (Host::set_next_event).
  void on_change(std::function<void()> listener) { changed_ = std::move(listener); }
  // A new run: nothing waiting, nothing held.
  void clear();

  // Whether the player's mouse and keys are taken (not while a demo plays); a request to close is
  // always taken.
  void take_player_input(bool take) { takePlayerInput_ = take; }

  // Every input arrives at virtual moment `at` (the present, if that is later).
  // The mouse at a driver position (x 0..639, y 0..199) with its buttons (bit 0 left, 1 right).
  void mouse(Clocks at, int driverX, int driverY, int buttons);
  // A key down or up, as a scan code (extended keys as 0xE0nn). An up without a down is dropped.
  void key(Clocks at, uint16_t key, bool down);
  // Every key and button up (the host lost the focus).
  void release_everything(Clocks at);
  // The player asks the program to end (the virtual PC's request_close).
  void close(Clocks at);
  // A close request is waiting to be delivered.
  bool close_waiting() const { return closeAt_ != NEVER; }

  // Input arrived since the last call (and the flag is cleared).
  bool take_arrived() {
    const bool a = arrived_;
    arrived_ = false;
    return a;
  }
  // When the next waiting input is due (NEVER when none; a moment already past when it is due
  // now), and delivering those due at the present.
  Clocks next_due() const;
  // A moment no later than next_due() whatever the program polls meanwhile: the first arrival
  // waiting in each line (a held change may become due as soon as the program looks).
  Clocks earliest_due() const;
  void deliver_due();
  // Inputs waiting in the mouse's line and the keys' line.
  size_t mouse_waiting() const { return mouseLine_.size(); }
  size_t keys_waiting() const { return keyLine_.size(); }

  // Every delivery is also added to `log` (null: none), for tests and recordings.
  void log_deliveries(std::vector<Delivery>* log) { log_ = log; }

 private:
  struct Waiting {
    Delivery input;
    Clocks arrival;
    Clocks latest;  // when it is due at the latest (if the program does not poll meanwhile)
    bool held;      // waits until the program has seen the change before it
  };
  using Line = std::deque<Waiting>;
  // The moment input arriving at `at` is placed at: never before the present, and after it in a
  // service call's own step.
  Clocks arrival(Clocks at) const;
  // When the line's first input is due.
  Clocks due(const Line& line) const;
  void queue(Line& line, const Delivery& in, Clocks at, bool held);
  // The mouse's line cut down to the latest click and state, before `in` joins it (held or not).
  void collapse_mouse(const Delivery& in, Clocks at, bool& held);
  void deliver(const Delivery& in);
  void changed() {
    if (changed_) changed_();
  }

  VirtualPc& pc_;
  std::function<void()> changed_;
  // As the host reported them last.
  int buttons_ = 0;
  int driverX_ = 320, driverY_ = 100;
  std::array<bool, 256> keyHeld_{};
  // As delivered to the virtual PC.
  int deliveredButtons_ = 0;
  Clocks mouseChangedAt_ = NEVER;  // the buttons last changed (NEVER: not in this run)
  std::array<Clocks, 256> keyDeliveredAt_{};
  Line mouseLine_, keyLine_;
  Clocks closeAt_ = NEVER;
  bool arrived_ = false;
  bool takePlayerInput_ = true;
  std::vector<Delivery>* log_ = nullptr;
};

}  // namespace pc
