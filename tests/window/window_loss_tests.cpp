// The game in its window loses nothing when the window or the display goes: destroyed from
// outside, its X server killed, SIGHUP from a closed terminal, each ends the game the way its
// quit does, with the run's money in "karmu.til". And a flood of clicks does not hold up the quit.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "picture_settled.h"
#include "support/game_controls.h"
#include "window_harness.h"

namespace {

using gametest::Point;

#define SKIP_WITHOUT_GAME_FILES()                                                      \
  if (!std::filesystem::exists(KARMU_GAME_DIR "/KARMU_A.PCX")) GTEST_SKIP() << "no game files (KARMU_ASSETS off)"

Launch game_launch(const std::string& display = "") {
  // The test's folder is the game's player's folder too: the statistics are kept there.
  Launch launch{KARMU_GAME, {"--dir", ".", "/G"}, "dummy", {}, game_files()};
  if (!display.empty()) launch.environment.push_back({"DISPLAY", display});
  return launch;
}

// Mean brightness of the window's picture.
double brightness(const Image& shot) {
  if (shot.w <= 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < shot.rgb.size(); ++i) sum += shot.rgb[i];
  return sum / static_cast<double>(shot.rgb.size());
}

// Starts the game and waits until its machine is shown: the fade-in has ended (three looks at
// the picture, over half a second, find it bright and its brightness the same; the calibration
// after the fade takes no time of its own). Then puts two 5 mk coins into the slot. A click that
// comes while the program is still busy is held for it for a second, so the main loop takes both.
// False when the game never got there.
bool start_and_pay(Demo& game) {
  if (!game.find_window()) return false;
  if (!wait_for_settled_picture([&] { return brightness(game.screenshot()); }, 40, std::chrono::seconds(60))) {
    return false;
  }
  for (int coin = 0; coin < 2; ++coin) {
    game.click_screen(gametest::COIN5.x, gametest::COIN5.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  return true;
}

// The game ended as by its quit: status 0, the report printed, 10 mk in the statistics file.
void expect_saved(Demo& game, const char* why) {
  EXPECT_EQ(game.wait_exit(), 0) << why << ": " << game.errors();
  EXPECT_EQ(game.folder().read("karmu.til").substr(0, 4), "10\r\n") << why << ": " << game.errors();
  EXPECT_NE(game.output().find(gametest::CLOSING_LINE), std::string::npos) << why << ": " << game.output();
}

// A client of its own destroys the game's window, as a window manager may.
void destroy_window(const std::string& window) {
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XDestroyWindow(d, static_cast<Window>(std::stoul(window)));
  XSync(d, False);
  XCloseDisplay(d);
}

TEST(DisplayLoss, TheWindowDestroyedOrItsClientKilledEndsTheGameWithItsMoneySaved) {
  SKIP_WITHOUT_GAME_FILES();
  struct Case {
    const char* why;
    std::function<void(Demo&)> lose;
  };
  const Case cases[] = {
      {"the window destroyed", [](Demo& g) { destroy_window(g.window()); }},
      {"xdotool windowkill", [](Demo& g) { g.xdo("windowkill " + g.window()); }},
  };
  for (const Case& c : cases) {
    Demo game(game_launch());
    ASSERT_TRUE(start_and_pay(game)) << c.why << ": " << game.errors();
    c.lose(game);
    expect_saved(game, c.why);
    EXPECT_NE(game.errors().find("display was lost"), std::string::npos) << c.why << ": " << game.errors();
    EXPECT_EQ(game.errors().find("X Error"), std::string::npos) << c.why << ": " << game.errors();
  }
}

TEST(DisplayLoss, TheXServerKilledMidGameEndsTheGameWithItsMoneySaved) {
  SKIP_WITHOUT_GAME_FILES();
  // The game is let in with the cookie of the test's own display.
  const char* authority = std::getenv("XAUTHORITY");
  OwnXServer server(authority ? authority : "");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  Demo game(game_launch(server.display()));
  ASSERT_TRUE(start_and_pay(game)) << game.errors();
  server.kill();
  expect_saved(game, "the X server killed");
  EXPECT_NE(game.errors().find("display was lost"), std::string::npos) << game.errors();
}

TEST(DisplayLoss, SighupEndsTheGameWithItsMoneySaved) {
  SKIP_WITHOUT_GAME_FILES();
  Demo game(game_launch());
  ASSERT_TRUE(start_and_pay(game)) << game.errors();
  ::kill(game.pid(), SIGHUP);
  expect_saved(game, "SIGHUP");
}

TEST(ClickFlood, AFloodOfClicksDoesNotHoldUpTheQuit) {
  SKIP_WITHOUT_GAME_FILES();
  Demo game(game_launch());
  ASSERT_TRUE(start_and_pay(game)) << game.errors();
  const int wx = static_cast<int>((gametest::COIN5.x + 0.5) * 3), wy = static_cast<int>((gametest::COIN5.y + 0.5) * 3.6);
  game.xdo("mousemove --window " + game.window() + " " + std::to_string(wx) + " " + std::to_string(wy));
  game.xdo("click --repeat 600 --delay 5 1");  // three seconds at 200 clicks a second
  const auto quit = Clock::now();
  game.click_screen(gametest::QUIT.x, gametest::QUIT.y);
  const int status = game.wait_exit(std::chrono::seconds(90));
  const double seconds = std::chrono::duration<double>(Clock::now() - quit).count();
  std::printf("the game ended %.2f s after the quit click\n", seconds);
  EXPECT_EQ(status, 0) << game.errors();
  // Without the bound the flood was acted on for minutes; the quit itself (its beep and fade) takes
  // about a second, more on a busy host (up to 11.6 s measured on a loaded two-core machine under
  // the sanitizers).
  EXPECT_LT(seconds, 60.0);
  EXPECT_NE(game.output().find(gametest::CLOSING_LINE), std::string::npos) << game.output();
}

}  // namespace
