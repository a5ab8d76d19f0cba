/*
 * Passes the emulated screen to the page's canvas in graphics mode, and otherwise answers how long
 * the caller may wait before asking again.
 */
#include "platform/web/page_video.h"

#include "platform/realtime/pacer.h"
#include "platform/web/page.h"

namespace pc {

void PageVideo::set_graphics(bool graphics, const Vga& vga) {
  graphics_ = graphics;
  page_video(graphics_ ? 1 : 0);
  if (!graphics_) return;
  picture_.start_over(ShownPicture::HostClock::now());
  present_if_due(vga);
}

Clocks PageVideo::present_if_due(const Vga& vga, Clocks behind) {
  if (!graphics_) return NEVER;
  const auto t = ShownPicture::HostClock::now();
  // With the program 30 ms behind and the last picture 40 ms old, this returns 60 ms in clocks;
  // picture_ is not asked, so the change stays pending.
  if (behind > BEHIND_LIMIT && t - lastShown_ < SLOW_FRAME_TIME) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(SLOW_FRAME_TIME - (t - lastShown_));
    return clocks_from_ns(static_cast<uint64_t>(left.count()));
  }
  if (const std::vector<uint32_t>* pixels = picture_.take_if_due(vga, t)) {
    // Only the rows that changed are drawn; a change nothing on the screen shows is not.
    if (picture_.changed_rows() > 0) {
      page_show_picture(reinterpret_cast<const uint8_t*>(pixels->data()), picture_.changed_first_row(),
                        picture_.changed_rows());
      ++picturesShown_;
    }
    // Set even when no row changed, so the slow-frame interval runs from the last picture taken,
    // drawn or not.
    lastShown_ = t;
    return NEVER;
  }
  return picture_.frame_wait(vga, t);
}

void PageVideo::look_before_idle_sleep(const Vga& vga, Clocks wait) {
  if (graphics_) picture_.look_before_idle_sleep(vga, wait, ShownPicture::HostClock::now());
}

}  // namespace pc
