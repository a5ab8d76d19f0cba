// The picture a host shows: the frame buffer through the DAC, 32 bits a pixel, and whether the
// screen has changed since it was last shown.
//
// The program writes the frame buffer straight into memory, so a change is found by comparing it
// with the copy last shown; the DAC and mode sets count in the VGA's generation. The comparison
// is made only after the program ran (may_have_changed), and at most once a frame, as is the
// showing of a changed picture: the VGA refreshed mode 13h at 70 frames a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/pc/clocks.h"
#include "platform/pc/vga.h"
#include "platform/realtime/column_runs.h"

namespace pc {

class ShownPicture {
 public:
  using HostClock = std::chrono::steady_clock;
  static constexpr auto FRAME_TIME = std::chrono::nanoseconds(1000000000 / 70);

  // How a pixel is laid out: ARGB as one 32-bit value (0xAARRGGBB), or the bytes R, G, B, A in
  // memory (the order of a canvas's image data).
  enum class Layout : uint8_t { ARGB, RGBA_BYTES };

  explicit ShownPicture(Layout layout);

  // Every call that counts time takes the host's present moment `now`.
  // A new place to show it (a window opened, graphics mode entered): shown whole at once.
  void start_over(HostClock::time_point now);
  // The picture is to be shown again although the screen has not changed (exposed, resized).
  void redraw() { redraw_ = true; }
  // The program ran, or input reached the mouse driver: the frame buffer may have changed.
  void may_have_changed() { unlooked_ = true; }
  // Host time, in timer clocks, until a changed picture may be shown or the frame buffer is to be
  // looked at (0: now); NEVER when nothing changed.
  Clocks frame_wait(const Vga& vga, HostClock::time_point now);
  // The program sits in an idle poll and the host is about to sleep for `wait`: what it drew is
  // as it will stay, so the frame buffer is looked at now instead of after a wake of its own: once
  // after each run of the program, and only before a sleep of a frame or more.
  void look_before_idle_sleep(const Vga& vga, Clocks wait, HostClock::time_point now);
  // The present screen (320 x 200 pixels through the DAC, row by row) when it changed and a frame
  // is due, which then counts as shown; null when not.
  const std::vector<uint32_t>* take_if_due(const Vga& vga, HostClock::time_point now);
  const std::vector<uint32_t>& pixels() const { return pixels_; }
  // The rows of the picture last taken that differ from the one taken before it, as the first
  // row and how many from there (all of them after a start over or a redraw; none when only
  // what is not shown changed).
  int changed_first_row() const { return changedFirst_; }
  int changed_rows() const { return changedRows_; }
  // The same, column by column: for each of the 200 rows, the columns that differ (every column
  // after a start over or a redraw), found while the picture was taken.
  const ColumnRuns* changed_columns() const { return changedColumns_; }

 private:
  // The picture differs from the one shown (looking at the frame buffer when that is due).
  bool changed(const Vga& vga, HostClock::time_point now);
  // Compares the frame buffer with what was shown.
  void look(const Vga& vga, HostClock::time_point t);
  void take(const Vga& vga);

  Layout layout_;
  bool redraw_ = true;
  std::vector<uint8_t> shown_;  // the frame buffer as last taken
  uint64_t shownGeneration_ = 0;
  bool unlooked_ = true;        // the program ran since the frame buffer was last looked at
  bool memoryChanged_ = false;  // the last look found it changed
  HostClock::time_point lastLook_{};
  HostClock::time_point lastShown_{};
  std::vector<uint32_t> pixels_;
  int changedFirst_ = 0;
  int changedRows_ = 0;
  ColumnRuns changedColumns_[SCREEN_H];
};

}  // namespace pc
