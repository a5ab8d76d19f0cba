// The window's events: the player's mouse and keys on their way to the input queue, in driver
// coordinates and scan codes, the machine's control keys and the game pads through the control
// input (ControlInput); the window's own keys (Alt+Enter for the full screen, F12 for a
// screenshot, F11 to start and stop a video, F8 to F10 and the keyboard's sound keys for the
// volume); the close button; the window asking to be drawn again.
//
// Events are read only while the window is open.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/pc/clocks.h"
#include "platform/sdl/game_pad.h"
#include "platform/sdl/video_out.h"

union SDL_Event;

namespace pc {

class ControlInput;

// The window's sound keys: F8 (or the mute key) mutes and unmutes, F9 and F10 (or the volume keys)
// make the sound quieter and louder.
enum class SoundKey { NONE, MUTE, QUIETER, LOUDER };

class WindowEvents {
 public:
  // What the events ask of the host: `arrival`, the virtual moment a piece of input arriving now
  // is placed at; `close` when the player asks to close the window; `screenshot` for F12 and
  // `capture` for F11 and `sound` for the sound keys, the window's own keys (the program never
  // sees them).
  struct Listeners {
    std::function<Clocks()> arrival;
    std::function<void()> close, screenshot, capture;
    std::function<void(SoundKey)> sound;
  };
  WindowEvents(VideoOut& video, ControlInput& input, Listeners listeners)
      : video_(video), input_(input), on_(std::move(listeners)) {}

  // Handles every event waiting; true when there was one.
  bool pump();
  // Sleeps up to `ns` of host time, waking at once for an event. True when one came (it may wait
  // for the next pump).
  bool wait(uint64_t ns);
  // Every key and button up (the window lost the focus, or it closes).
  void release_everything();

 private:
  void handle(const SDL_Event& e);
  void key(const SDL_Event& e);
  // A key of the player's: a control's (1-5, Space, ...) or the program's.
  void player_key(const SDL_Event& e, uint16_t code);
  // The pads' present state to the control input.
  void read_pad();
  // Waits up to `ns` on the display's connection alone (x11_wait_for_events): SDL's own wait asks
  // every source of events before and after it (the display, the pads' plugging, input methods),
  // a dozen system calls a wake. -1: SDL is to wait.
  int wait_on_display(uint64_t ns);
  void mouse(int wx, int wy, int buttons);

  VideoOut& video_;
  // How often a pad moving the pointer is read at least.
  static constexpr uint64_t PAD_READ_NS = 10'000'000;
  // How often every source of SDL's events is asked at least while the host waits on the display.
  static constexpr uint64_t PUMP_ALL_NS = 100'000'000;

  ControlInput& input_;
  Listeners on_;
  std::array<bool, 256> keySwallowed_{};  // keys whose release belongs to the window (Alt+Enter)
  int buttons_ = 0;                       // the player's buttons, as the window last saw them
  GamePad pad_;
  std::chrono::steady_clock::time_point padReadAt_{};
  std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace pc
