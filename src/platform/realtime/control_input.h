// The player's mouse, control keys and game pad on their way to the input queue.
//
// Everything becomes what the game already reads: the mouse. A control key (or a pad button) is a
// pointer move to the control's centre and a left press there, held as long as the key (a quick
// player's click at least), then the release and the pointer back where the player left it; the
// program never sees the key. The pad's stick and d-pad move the pointer, its A button is the left
// button. A left press off every control but within a few pixels of one goes to that control
// (moved onto its nearest edge, and the pointer kept so while the button is held), but only while
// the machine's panel waits for a press: no other wait (a page, a win) takes it first.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/pc/clocks.h"
#include "platform/realtime/control_map.h"
#include "platform/realtime/input_queue.h"

namespace pc {

class ControlInput {
 public:
  // A key press shorter than this is held this long: the game sees a quick player's click.
  static constexpr Clocks QUICK_HOLD = clocks_from_ms(80);
  // The pointer's speed with the stick at full tilt, in screen pixels a second, and the stick's
  // dead zone (of its full tilt).
  static constexpr double PAD_SPEED = 160;
  static constexpr double PAD_DEAD_ZONE = 0.2;
  // The longest pad reading gap counted as motion (a host that stopped reading moves no further).
  static constexpr double PAD_LONGEST_STEP = 0.1;
  // How near a control a press finds it, in screen pixels: with a mouse (or the pad), on touch.
  static constexpr int MOUSE_MARGIN = 2;
  static constexpr int TOUCH_MARGIN = 6;

  explicit ControlInput(InputQueue& queue) : queue_(queue) {}

  // The machine's controls (none: keys go to the program, presses stay where they are) and
  // whether the machine's panel waits for a press now.
  void set_controls(ControlMap controls, std::function<bool()> panelListening);
  // A new run: nothing pressed, the pointer where the queue starts it.
  void clear();

  // The player's mouse at a driver position (x 0..639, y 0..199) with its buttons; `margin` is
  // how near a control a left press finds it (0: not at all).
  void mouse(Clocks at, int driverX, int driverY, int buttons, int margin = MOUSE_MARGIN);
  // A key by scan code: a control's key presses the control (the program never sees it), any
  // other goes to the program, as does a control's key pressed with a modifier (`shortcut`: Ctrl,
  // Alt...). True when it was a control's.
  bool key(Clocks at, uint16_t scanCode, bool down, bool shortcut = false);
  // One reading of the pad: its stick (each -1..1, right and down positive), its buttons
  // (PadButton bits), and the host's seconds since the reading before.
  void pad(Clocks at, double stickX, double stickY, uint32_t buttons, double seconds);
  // Whether a reading of the pad moves the pointer: its stick past the dead zone, or its d-pad.
  static bool moves_pointer(double stickX, double stickY, uint32_t buttons);
  // The pad's stick or d-pad moves the pointer: the host should read it often.
  bool pad_moving() const { return padMoving_; }
  // The pad moves the pointer or holds a button: a host whose pads are all gone reads them once
  // more, so that nothing stays held.
  bool pad_active() const { return padMoving_ || padButtons_ != 0; }
  // Every key and button up (the host lost the focus).
  void release_everything(Clocks at);

 private:
  // A control pressed by a key or a pad button.
  struct Press {
    bool on = false;
    uint32_t source = 0;  // the scan code, or PAD_SOURCE with the pad's button
    Clocks at = 0;
    int x = 0, y = 0;  // the control's centre, driver position
  };
  static constexpr uint32_t PAD_SOURCE = 1u << 20;

  int buttons() const;
  // The pointer and the buttons as the player has them now, to the queue.
  void follow(Clocks at, int margin);
  void start_press(Clocks at, ControlName control, uint32_t source);
  void end_press(Clocks at);
  void send(Clocks at, int driverX, int driverY, int buttons);

  InputQueue& queue_;
  ControlMap controls_;
  std::function<bool()> panelListening_;
  // The player's pointer (driver position; the pad moves it by fractions) and buttons.
  double x_ = 320, y_ = 100;
  int mouseButtons_ = 0;
  uint32_t padButtons_ = 0;
  bool padMoving_ = false;
  // The buttons the queue last had from the player.
  int sentButtons_ = 0;
  // A press moved onto a control: the offset the pointer keeps while it is held.
  bool moved_ = false;
  int offsetX_ = 0, offsetY_ = 0;
  Press press_;
};

}  // namespace pc
