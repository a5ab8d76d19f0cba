#include "platform/sdl/x11_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/sdl/quiet_stderr.h"

namespace pc {

namespace {

std::atomic<bool> displayLost{false};
std::atomic<const char*> lossReason{""};
// The window guarded, for the errors that report it gone.
std::atomic<unsigned long> guardedWindow{0};
#if defined(SDL_VIDEO_DRIVER_X11)
// The guarded window's connection, for waiting on it.
std::atomic<Display*> guardedDisplay{nullptr};
// Events that another thread puts into SDL's queue (SDL's own threads, a tool's) come with no
// byte on the display's connection: they wake the wait through this counter. SDL would wake only
// its own wait for them.
int pushedEvents = -1;
SDL_threadID waitingThread = 0;

int SDLCALL on_event_pushed(void*, SDL_Event*) {
  if (SDL_ThreadID() != waitingThread) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(pushedEvents, &one, sizeof one);
  }
  return 1;
}
#endif

void lose(const char* reason) {
  if (!displayLost.exchange(true)) lossReason.store(reason);
}

// A device node through which a graphics card renders (DRM, or NVIDIA's own driver).
bool graphics_device_present() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return std::filesystem::exists("/dev/nvidia0", ec);
}

#if defined(SDL_VIDEO_DRIVER_X11)
int on_x_error(Display*, XErrorEvent* e) {
  // A request on the window after it was destroyed from outside; any other report is left alone
  // (a window going away, a property gone): none of them is worth ending the run for.
  if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid == guardedWindow.load() &&
      guardedWindow.load() != 0) {
    lose("the window was destroyed");
  }
  return 0;
}

int on_x_io_error(Display*) {
  lose("the connection to the X display was lost");
  return 0;
}

void on_x_io_exit(Display*, void*) { lose("the connection to the X display was lost"); }

// An X server renders on a card for its clients through DRI2, DRI3 or NVIDIA's GLX.
bool x11_direct_rendering(Display* display) {
  int opcode = 0, event = 0, error = 0;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    if (XQueryExtension(display, extension, &opcode, &event, &error)) return true;
  }
  return false;
}
#endif

#if defined(SDL_VIDEO_DRIVER_X11)
// The first line of a library's message, without control bytes.
std::string first_line(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\n' && !line.empty()) break;
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) line += c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}
#endif

}  // namespace

std::string x11_open_failure() {
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = nullptr;
  int error = 0;
  std::string said;
  {
    // Xlib tells an X server's refusal only on standard error.
    QuietStderr quiet(true);
    errno = 0;
    display = XOpenDisplay(nullptr);
    error = errno;
    said = first_line(quiet.kept());
  }
  if (display) {
    XCloseDisplay(display);
    return "";
  }
  const char* name = std::getenv("DISPLAY");
  const std::string why = !said.empty() ? said : error != 0 ? std::strerror(error) : "the server closed the connection";
  return "X display \"" + first_line(name ? name : "") + "\": " + why;
#else
  return "this build has no X11 support";
#endif
}

void guard_x11_errors() {
#if defined(SDL_VIDEO_DRIVER_X11)
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
#endif
}

void guard_x11_display(SDL_Window* window) {
  displayLost.store(false);
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  guardedWindow.store(info.info.x11.window);
  guardedDisplay.store(info.info.x11.display);
  // The list of watches goes with SDL's events, which end with its video.
  if (pushedEvents < 0) pushedEvents = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  waitingThread = SDL_ThreadID();
  SDL_DelEventWatch(on_event_pushed, nullptr);
  if (pushedEvents >= 0) SDL_AddEventWatch(on_event_pushed, nullptr);
  XSetIOErrorExitHandler(info.info.x11.display, on_x_io_exit, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#else
  (void)window;
#endif
}

void unguard_x11_display() {
  guardedWindow.store(0);
#if defined(SDL_VIDEO_DRIVER_X11)
  if (guardedDisplay.exchange(nullptr)) SDL_DelEventWatch(on_event_pushed, nullptr);
#endif
}

int x11_wait_for_events(uint64_t ns) {
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = guardedDisplay.load();
  if (!display || x11_display_lost() || pushedEvents < 0) return -1;
  // Pushed before now: SDL's queue holds them (the count goes up just before an event is queued:
  // one caught in between waits for the next wake, as with SDL's own wait).
  uint64_t pushed = 0;
  while (read(pushedEvents, &pushed, sizeof pushed) > 0) {
  }
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return 1;
  // What was drawn goes out first, and events read already count: those Xlib holds, and those
  // its connection read while it waited for a reply (the picture's sync), which the socket no
  // longer shows. Asking for them reads the socket once, without waiting.
  if (XEventsQueued(display, QueuedAfterFlush) > 0) return 1;
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {pushedEvents, POLLIN, 0}};
  // In whole milliseconds, as SDL's own wait: the host's sleeps then end up to a millisecond
  // early, and the sound is fed that much sooner (waits to the nanosecond saved a few wakes a
  // second, but beeps reached the card later).
  const uint64_t ms = ns / 1000000;
  const timespec timeout{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  const int ready = ppoll(fds, 2, &timeout, nullptr);
  // An error or a hang-up counts as something to read: reading it tells that the connection is
  // lost. A signal ends the wait early (the host then looks at its requests to close).
  if (ready < 0) return errno == EINTR ? 0 : -1;
  return ready > 0 ? 1 : 0;
#else
  (void)ns;
  return -1;
#endif
}

bool x11_destroys_window(const SDL_SysWMmsg* msg, SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!msg || msg->subsystem != SDL_SYSWM_X11 || msg->msg.x11.event.type != DestroyNotify) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  const unsigned long id = msg->msg.x11.event.xdestroywindow.window;
  if (id != info.info.x11.window || id != guardedWindow.load()) return false;
  lose("the window was destroyed");
  return true;
#else
  (void)msg;
  (void)window;
  return false;
#endif
}

bool x11_display_lost() { return displayLost.load(std::memory_order_relaxed); }

std::string x11_loss_reason() { return lossReason.load(); }

bool x11_window_manager_present(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool present = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return present;
#else
  (void)window;
  return true;
#endif
}

bool graphics_card_available(SDL_Window* window) {
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software && *software && std::strcmp(software, "0") != 0) return false;
  if (!graphics_device_present()) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    return x11_direct_rendering(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return true;
}

}  // namespace pc
