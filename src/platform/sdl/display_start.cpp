#include "platform/sdl/display_start.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/sdl/quiet_stderr.h"
#include "platform/sdl/x11_display.h"

namespace pc {

namespace {

// How long a display that refuses the connection is tried again, and how often.
constexpr auto DISPLAY_PATIENCE = std::chrono::milliseconds(1500);
constexpr auto DISPLAY_RETRY = std::chrono::milliseconds(100);

// The displays the environment names, as SDL's drivers for them in SDL's own order: an X
// display where DISPLAY is set, Wayland's where WAYLAND_DISPLAY is; empty where neither is (or a
// driver is asked for by name).
std::string named_display_drivers() {
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (wanted && *wanted) return "";
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string drivers = x && *x ? "x11" : "";
  if (wayland && *wayland) drivers += drivers.empty() ? "wayland" : ",wayland";
  return drivers;
}

}  // namespace

// SDL falls back to drivers that show nothing (offscreen, dummy); those count as a display only
// when asked for by name.
bool shows_nothing(const char* driver) {
  if (!driver) return true;
  const std::string name = driver;
  if (name != "offscreen" && name != "dummy" && name != "evdev") return false;
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  return !wanted || SDL_strcasecmp(wanted, driver) != 0;
}

// Starts SDL's video. Where the environment names a display, SDL is held to its driver (to
// theirs, where it names both): a connection that fails is reported rather than passed over for
// a driver that shows nothing. A display may refuse a client for a moment (an X server resets
// itself as its last client leaves, and drops a client that connects just then; a server may be
// starting or busy), so the start is tried again for a while before the reasons (SDL's, and the
// X server's or the connection's) are given in one line.
bool start_video() {
  const std::string drivers = named_display_drivers();
  if (!drivers.empty()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  } else {
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  }
  const auto giveUp = std::chrono::steady_clock::now() + DISPLAY_PATIENCE;
  for (;;) {
    int failed;
    {
      guard_x11_errors();
      QuietStderr quiet;
      failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (failed == 0) return true;
    if (drivers.empty() || std::chrono::steady_clock::now() >= giveUp) break;
    std::this_thread::sleep_for(DISPLAY_RETRY);
  }
  std::string reason = SDL_GetError();
  // Asked only now: a connection of its own that closes may itself make an X server reset.
  if (drivers.rfind("x11", 0) == 0) {
    const std::string x = x11_open_failure();
    if (!x.empty()) reason = x + "; SDL: " + reason;
  }
  std::fprintf(stderr, "karmu: no display to open the window on (%s)\n", reason.c_str());
  return false;
}

}  // namespace pc
