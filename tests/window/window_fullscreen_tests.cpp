// The whole screen where no window manager looks after the window (the tests' X server has
// none): Alt+Enter lays the window over the screen and gives it back its place, the picture
// follows the window's real size at every step, clicks land where they are aimed, and a storm of
// toggles holds up nothing behind it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "window_harness.h"

namespace {

// How many times the program has saved its screen.
size_t saves(const Demo& demo) {
  const std::string out = demo.output();
  size_t n = 0;
  for (size_t at = out.find("saved "); at != std::string::npos; at = out.find("saved ", at + 1)) ++n;
  return n;
}

// The program's screen as it is now (with the driver's pointer where the mouse is).
std::vector<uint8_t> current_screen(Demo& demo) {
  const size_t before = saves(demo);
  demo.key("s");
  EXPECT_TRUE(eventually([&] { return saves(demo) > before; })) << demo.output();
  return demo.program_screen();
}

// The program's picture fills a w x h window at 4:3, as the program sees its screen.
void expect_picture_fills(Demo& demo, int w, int h, const char* when) {
  const std::vector<uint8_t> screen = current_screen(demo);
  ASSERT_EQ(screen.size(), 192000u) << when;
  Image shot;
  EXPECT_TRUE(eventually([&] {
    shot = demo.screenshot();
    return shot.w == w && shot.h == h && match(shot, picture_in(w, h), screen) > 0.999;
  })) << when << ": window " << shot.w << "x" << shot.h << ", match " << match(shot, picture_in(w, h), screen);
}

// Moves the pointer to the centre of screen pixel (sx, sy) in a w x h window and clicks there:
// the program sees the press on that pixel (the driver's x is doubled: 2 sx or 2 sx + 1).
void expect_click_lands(Demo& demo, int w, int h, int sx, int sy, const char* when) {
  int wx, wy;
  window_point(picture_in(w, h), sx, sy, wx, wy);
  demo.xdo("mousemove --window " + demo.window() + " " + std::to_string(wx) + " " + std::to_string(wy));
  demo.xdo("click 1");
  const std::string y = " " + std::to_string(sy) + "\n";
  const std::string even = "buttons 1 " + std::to_string(sx * 2) + y, odd = "buttons 1 " + std::to_string(sx * 2 + 1) + y;
  EXPECT_TRUE(eventually([&] {
    const std::string out = demo.output();
    return out.find(even) != std::string::npos || out.find(odd) != std::string::npos;
  })) << when << ": " << even << demo.output();
}

TEST(FullScreenWithoutAWindowManager, ThePictureFollowsTheWindowAndAStormOfTogglesHoldsUpNothing) {
  Demo demo(Launch{WINDOW_DEMO, {}, "dummy", {}, {}});
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());

  // Over the whole 1280 x 1024 screen, letterboxed; then back to 960 x 720.
  demo.key("alt+Return");
  expect_picture_fills(demo, 1280, 1024, "full screen");
  expect_click_lands(demo, 1280, 1024, 250, 30, "full screen");
  demo.key("alt+Return");
  expect_picture_fills(demo, 960, 720, "back in the window");
  expect_click_lands(demo, 960, 720, 40, 150, "back in the window");

  // 200 toggles. Each once waited a tenth of a second for a window manager's answer, and a key
  // behind them took 17 s to arrive. (SDL takes some of a tool's quick presses for the key's
  // repeat, so the count that acts, and the window's state after, may be either.)
  demo.xdo("windowfocus " + demo.window());
  demo.xdo("key --delay 1 --repeat 200 alt+Return");
  demo.xdo("key a");
  const auto keySent = Clock::now();
  ASSERT_TRUE(demo.wait_for("key 97\n")) << demo.output();
  const double keySeconds = std::chrono::duration<double>(Clock::now() - keySent).count();
  std::printf("after 200 toggles a key reached the program %.2f s after it was sent\n", keySeconds);
  // The fault held the key up a tenth of a second for each toggle acted on; a loaded two-core
  // machine under the sanitizers took up to a second.
  EXPECT_LT(keySeconds, 5.0);
  // The picture fills the window as it is now, and a click lands where it is aimed.
  Image shot;
  ASSERT_TRUE(eventually([&] {
    shot = demo.screenshot();
    return (shot.w == 960 && shot.h == 720) || (shot.w == 1280 && shot.h == 1024);
  })) << shot.w << "x" << shot.h;
  expect_picture_fills(demo, shot.w, shot.h, "after 200 toggles");
  expect_click_lands(demo, shot.w, shot.h, 117, 25, "after 200 toggles");
  demo.xdo("key Escape");
  EXPECT_EQ(demo.wait_exit(), 0) << demo.errors();
}

}  // namespace
