// The window's events: the player's mouse and keys on their way to the input queue, in driver
// coordinates and scan codes; the window's own keys (Alt+Enter); the close button; the window
// asking to be drawn again.
//
// Events are read only while the window is open.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/sdl/video_out.h"

union SDL_Event;

namespace pc {

class InputQueue;

class WindowEvents {
 public:
  // `before_input`: called before each piece of input goes to the queue (the host sets the
  // moment it arrives at). `on_close`: the player asked to close the window.
  WindowEvents(VideoOut& video, InputQueue& input, std::function<void()> beforeInput,
               std::function<void()> onClose)
      : video_(video), input_(input), beforeInput_(std::move(beforeInput)), onClose_(std::move(onClose)) {}

  // Handles every event waiting.
  void pump();
  // Sleeps up to `ns` of host time, waking at once for an event (which is handled). True when one
  // came.
  bool wait(uint64_t ns);
  // Every key and button up (the window lost the focus, or it closes).
  void release_everything();

 private:
  void handle(const SDL_Event& e);
  void key(const SDL_Event& e);
  void mouse(int wx, int wy, int buttons);

  VideoOut& video_;
  InputQueue& input_;
  std::function<void()> beforeInput_;
  std::function<void()> onClose_;
  std::array<bool, 256> keySwallowed_{};  // keys whose release belongs to the window (Alt+Enter)
};

}  // namespace pc
