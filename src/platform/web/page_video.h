// The picture in the page's canvas: the screen (ShownPicture) shown in graphics mode only, when it
// changed and at most once a frame, drawn on the page's next animation frame.
#pragma once

#include <cstdint>

#include "platform/pc/clocks.h"
#include "platform/realtime/shown_picture.h"

namespace pc {

class Vga;

class PageVideo {
 public:
  // A new run: nothing shown yet.
  void restart() { picturesShown_ = 0; }
  // Mode 13h (true) or text mode: the canvas shows the picture, or the page its text.
  void set_graphics(bool graphics, const Vga& vga);
  bool graphics() const { return graphics_; }
  // The run ended: nothing more is shown.
  void stop() { graphics_ = false; }
  // The program ran, or input reached the mouse driver: the frame buffer may have changed.
  void may_have_changed() { picture_.may_have_changed(); }
  // Shows the picture when it changed and a frame is due; returns how long until it may be
  // shown or is to be looked at (NEVER: not until the program runs again). `behind`: how far the
  // program is behind real time. Drawing is the page's heaviest work: while the program is more
  // than BEHIND_LIMIT behind (a slow or busy device), the picture is shown at most every
  // SLOW_FRAME_TIME, so that the program, and its sound, catch up.
  static constexpr Clocks BEHIND_LIMIT = clocks_from_ms(20);
  static constexpr auto SLOW_FRAME_TIME = std::chrono::milliseconds(100);
  Clocks present_if_due(const Vga& vga, Clocks behind = 0);
  // The program is about to sleep in an idle poll for `wait`: the screen is looked at now.
  void look_before_idle_sleep(const Vga& vga, Clocks wait);
  uint64_t pictures_shown() const { return picturesShown_; }

 private:
  bool graphics_ = false;
  ShownPicture picture_{ShownPicture::Layout::RGBA_BYTES};
  uint64_t picturesShown_ = 0;
  ShownPicture::HostClock::time_point lastShown_{};
};

}  // namespace pc
