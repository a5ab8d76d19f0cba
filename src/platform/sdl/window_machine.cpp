#include "platform/sdl/window_machine.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/realtime/cp437.h"

namespace pc {

namespace {

// Events, sound and pictures are looked after at most this often from ordinary service calls.
constexpr auto IO_INTERVAL = std::chrono::microseconds(1000);
// While the speaker sounds, the thread sleeps at most this long at a time, to feed the sound.
constexpr Clocks SOUNDING_WAIT = clocks_from_ms(4);
// Longest single sleep, so that signals and the sound are looked after.
constexpr Clocks LONGEST_WAIT = clocks_from_ms(50);
// Shortest sleep of a busy-polling program: interrupts due sooner (the music's 18 kHz timer) are
// then run together, each at its own virtual time, instead of waking the host for every one.
constexpr Clocks SHORTEST_IDLE = clocks_from_ms(1);

// Marks the machine as inside one of its hooks for as long as it lives.
class InHook {
 public:
  explicit InHook(bool& flag) : flag_(flag) { flag_ = true; }
  ~InHook() { flag_ = false; }
  InHook(const InHook&) = delete;
  InHook& operator=(const InHook&) = delete;

 private:
  bool& flag_;
};

}  // namespace

WindowMachine::WindowMachine() {
  pc_.scheduler().set_call_cost(0);  // real time is the only clock
}

WindowMachine::~WindowMachine() {
  video_.close();
  audio_.close();
  if (video_.started() || audio_.tried()) SDL_Quit();
}

// ---- time ---------------------------------------------------------------------------------------

void WindowMachine::begin_hook() {
  // A new run starts at time 0: the host clock is laid onto it afresh.
  if (!running_ || pc_.now() < lastNow_) {
    running_ = true;
    hostClock_.start(pc_.now());
    // The DOS clock shows the host's time of day, so that every game is seeded afresh.
    pc_.runtime().set_start_time(static_cast<int64_t>(std::time(nullptr)));
    audio_.restart(pc_.now());
    input_.clear();
    closeDelivered_ = false;
    CloseSignals::reset();
  }
  lastNow_ = pc_.now();
}

void WindowMachine::catch_up() {
  hostClock_.limit_lag(pc_.now());
  const Clocks host = hostClock_.host_now();
  if (host > pc_.now()) pc_.advance_to(host);
  lastNow_ = pc_.now();
}

void WindowMachine::check_signals() {
  if (CloseSignals::take_signal()) pc_.request_close();
}

void WindowMachine::player_close() {
  catch_up();
  CloseSignals::count_request();
  if (pc_.request_close()) std::_Exit(STATUS_FORCED_CLOSE);
}

// Everything the host side looks after: requests to close, the player's input, sound, picture.
void WindowMachine::service_io() {
  lastIo_ = HostClock::now();
  check_signals();
  catch_up();
  events_.pump();
  audio_.feed(pc_.speaker(), pc_.now(), hostClock_.host_now());
  video_.present_if_due(pc_.vga());
}

Clocks WindowMachine::sleep_limit(Clocks wait) const {
  wait = std::min(wait, LONGEST_WAIT);
  if (audio_.sounding(pc_.speaker(), pc_.now())) wait = std::min(wait, SOUNDING_WAIT);
  return std::min(wait, video_.frame_wait(pc_.vga()));
}

void WindowMachine::sleep_for_input(Clocks wait) {
  if (events_.wait(ns_from_clocks(wait))) events_.pump();
}

// ---- the host's side ------------------------------------------------------------------------------

void WindowMachine::service_call(VirtualPc&) {
  if (inHook_) return;
  InHook hook(inHook_);
  begin_hook();
  catch_up();
  if (HostClock::now() - lastIo_ >= IO_INTERVAL) service_io();
  check_signals();
  // The machine ends the program's service call with the close request now (or did before).
  if (pc_.close_requested()) closeDelivered_ = true;
}

bool WindowMachine::close_pending() const { return pc_.close_requested() && !closeDelivered_; }

void WindowMachine::idle(VirtualPc&, Clocks next) {
  if (inHook_) {
    pc_.advance_to(std::max(pc_.now(), std::min(next, hostClock_.host_now())));
    return;
  }
  InHook hook(inHook_);
  begin_hook();
  input_.take_arrived();
  service_io();
  const Clocks host = hostClock_.host_now();
  if (!input_.take_arrived() && !close_pending() && next > host) {
    sleep_for_input(sleep_limit(std::max(next - host, SHORTEST_IDLE)));
    catch_up();
    video_.present_if_due(pc_.vga());
  }
}

void WindowMachine::wait_until(VirtualPc&, Clocks t) {
  if (inHook_) {
    pc_.advance_to(std::max(pc_.now(), t));
    return;
  }
  InHook hook(inHook_);
  begin_hook();
  for (;;) {
    service_io();
    // A close request ends the wait at once: the program's next service call hears of it.
    if (close_pending()) break;
    const Clocks host = hostClock_.host_now();
    if (host >= t) {
      pc_.advance_to(std::max(pc_.now(), t));
      break;
    }
    sleep_for_input(sleep_limit(t - host));
  }
  lastNow_ = pc_.now();
}

void WindowMachine::video_mode(VirtualPc&, uint8_t mode) {
  begin_hook();
  if (mode == MODE_13H) {
    if (!video_.is_open() && !video_.open()) pc::exit(STATUS_NO_DISPLAY);
    if (!audio_.tried()) audio_.open(pc_.now());
    video_.redraw();
    video_.present_if_due(pc_.vga());
  } else if (video_.is_open()) {
    events_.release_everything();
    video_.close();
  }
}

void WindowMachine::console(const char* text, size_t n, bool error) {
  const std::string utf8 = cp437_to_utf8(text, n);
  std::FILE* out = error ? stderr : stdout;
  std::fwrite(utf8.data(), 1, utf8.size(), out);
  std::fflush(out);
}

Clocks WindowMachine::next_event() const { return input_.next_due(); }

void WindowMachine::run_events(VirtualPc&) { input_.deliver_due(); }

}  // namespace pc
