#include "platform/sdl/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/pc.h"
#include "platform/realtime/cp437.h"
#include "platform/sdl/window_screenshot.h"
#include "platform/sdl/x11_display.h"

namespace pc {

namespace {

// Events, sound and pictures are looked after at most this often while the program runs (in
// virtual time, which costs no look at the host's clock; paced, it is real time).
constexpr Clocks IO_STRIDE = clocks_from_ms(1);
// The display is asked for events at most this often.
constexpr auto PUMP_INTERVAL = std::chrono::microseconds(1000);
// While the speaker sounds, the thread sleeps at most this long at a time in a wait, to feed the
// sound.
constexpr Clocks SOUNDING_WAIT = clocks_from_ms(4);
// Longest single sleep, so that signals are looked after: longer than a tick of the timer (about
// 55 ms), so that a program idling from tick to tick wakes the host once a tick.
constexpr Clocks LONGEST_WAIT = clocks_from_ms(100);
// Moments less than this ahead of the host's clock are moved on to at once: interrupts due sooner
// then run together, each at its own virtual time, instead of waking the host for every one.
constexpr Clocks SHORTEST_SLEEP = clocks_from_ms(1);
// The same for an idle poll, whose program only waits for its interrupts (the music's 18 kHz
// timer) and input: as long as the sound is fed for, so that the host wakes once for every feed
// rather than every millisecond; input that comes meanwhile reaches the program at most this late.
constexpr Clocks IDLE_RUN_AHEAD = SOUNDING_WAIT;
// In an idle poll while the speaker sounds, the host sleeps this long (unless input, a frame or
// the end of the poll comes first), past the program's next moment: the program, IDLE_RUN_AHEAD
// ahead of real time when the host fell asleep, is up to this less IDLE_RUN_AHEAD behind it when
// the host wakes, and catches up at once. A sound it starts is then rendered at most this less
// IDLE_RUN_AHEAD after its moment, as from a wait fed every SOUNDING_WAIT, and reaches the card
// about as soon (within about 21 ms).
constexpr Clocks IDLE_SOUNDING_WAIT = clocks_from_ms(8);
// A changed picture due less than this before the host wakes anyway (to feed the sound, or at
// the end of the wait) is shown then rather than in a wake of its own.
constexpr Clocks FRAME_WAKE_SLACK = clocks_from_ms(4);
// A program that runs ahead of real time by more than this between its waits (its service calls
// cost more virtual time than they take) is held back.
constexpr Clocks LONGEST_RUN_AHEAD = clocks_from_ms(5);
// The volume in per cent, and the step of F9 and F10.
constexpr int FULL_VOLUME = 100;
constexpr int VOLUME_STEP = 10;
// After a second request to close, a file being written may still be finished this long.
constexpr int64_t FORCED_CLOSE_GRACE_MS = 1000;

// Marks the host as inside one of its hooks for as long as it lives.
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

std::string time_of_day_name() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "karmu-%Y%m%d-%H%M%S", &local);
  return stamp;
}

std::filesystem::path unused_file_name(const std::filesystem::path& folder, const std::string& name,
                                       const std::string& extension) {
  // Two of the same second: the second one gets a number rather than replacing the first.
  std::filesystem::path file = folder / (name + extension);
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(file, ec); ++n) file = folder / (name + "-" + std::to_string(n) + extension);
  return file;
}

WindowHost::WindowHost() {
  input_.on_change([this] { publish_next_event(); });
}

void WindowHost::play_back(DemoReplay* replay) {
  hostInput_.play_back(replay);
  publish_next_event();
}

void WindowHost::publish_next_event() {
  set_next_event(hostInput_.earliest_due());
}

WindowHost::~WindowHost() {
  video_.close();
  audio_.close();
  // After the display was lost SDL's video is left as it is: quitting it would talk to the display.
  if (!video_.lost() && (video_.started() || audio_.tried())) SDL_Quit();
}

int WindowHost::run_program(int (*entry)(int, char**), const std::vector<std::string>& args) {
  captured_.clear();
  capturing_ = false;
  const int status = pc_.run_program(entry, args);
  if (capturing_) {
    captured_.back().to = pc_.now();
    capturing_ = false;
  }
  if (displayLost_) {
    std::fprintf(stderr, "karmu: the display was lost (%s); the game ended as if closed\n", x11_loss_reason().c_str());
  }
  return status;
}

// ---- time ---------------------------------------------------------------------------------------

void WindowHost::begin_hook() {
  // A new run starts at time 0: the host clock is laid onto it afresh.
  if (!running_ || pc_.now() < lastNow_) {
    running_ = true;
    pacer_.start(pc_.now());
    // The DOS clock shows the host's time of day, so that every game is seeded afresh (a demo
    // keeps the start time it was recorded with).
    if (!hostInput_.demo()) pc_.runtime().set_start_time(static_cast<int64_t>(std::time(nullptr)));
    closedByPlayer_ = false;
    audio_.restart(pc_.now());
    input_.clear();
    controls_.clear();
    closeDelivered_ = false;
    writingWhenForced_ = false;
    CloseSignals::reset();
  }
  lastNow_ = pc_.now();
}

Clocks WindowHost::input_arrival() const {
  const Clocks earliest = pc_.now() + 1;
  return std::clamp(pacer_.host_now(), earliest, std::max(latest_, earliest));
}

void WindowHost::pace_to(Clocks target, bool untilInput) {
  const Clocks runAhead = untilInput ? IDLE_RUN_AHEAD : SHORTEST_SLEEP;
  for (;;) {
    // Input that came while sleeping ends an idle poll at its moment.
    if (untilInput) target = std::min(target, input_.next_due());
    latest_ = target;
    const Clocks host = pacer_.host_now();
    const bool toCome = host + runAhead < target;
    // Up to the present at once (before the target nothing the program sees happens, or only the
    // interrupts of a wait), so that the sound is fed and input placed from there.
    if (toCome && host > pc_.now()) pc_.advance_to(host);
    if (toCome || pc_.now() - lastIo_ >= IO_STRIDE) service_io(VideoOut::Moment::WAITING);
    if (untilInput) target = std::min(target, input_.next_due());
    if (close_pending()) {
      // The program is to hear of the close at once: the rest of the wait passes without
      // sleeping, and the host's clock is laid onto its end.
      pc_.advance_to(target);
      if (pacer_.wait_before(pc_.now()) > 0) pacer_.start(pc_.now());
      break;
    }
    if (host + runAhead >= target) {
      pc_.advance_to(target);
      break;
    }
    // An idle program's picture is looked at before the sleep rather than in a wake of its own.
    // While the speaker sounds, its short sleeps follow one another for as long as it idles: they
    // count as one long sleep.
    if (untilInput) {
      const bool sleepsOn = audio_.sounding(pc_.speaker(), pc_.now());
      video_.look_before_idle_sleep(pc_.vga(), sleepsOn ? LONGEST_WAIT : std::min(target - host, LONGEST_WAIT));
    }
    sleep_for_input(sleep_limit(target - host, untilInput));
  }
  lastNow_ = pc_.now();
  latest_ = 0;
}

void WindowHost::check_signals() {
  if (!CloseSignals::take_signal()) return;
  closedByPlayer_ = true;
  input_.close(input_arrival());
}

void WindowHost::player_close() {
  if (!CloseSignals::count_request()) return;  // a second request: end_if_forced sees to it
  closedByPlayer_ = true;
  input_.close(input_arrival());
}

void WindowHost::end_if_forced() {
  if (!CloseSignals::forced()) return;
  // A file being written (the statistics at the end) is finished first: the program then runs on
  // to its end, for a moment at most.
  if (pc_.files().writing()) writingWhenForced_ = true;
  if (!writingWhenForced_ || CloseSignals::forced_ms_ago() > FORCED_CLOSE_GRACE_MS) std::_Exit(STATUS_FORCED_CLOSE);
}

std::filesystem::path WindowHost::screenshot_folder() const {
  return settings_.screenshotFolder.empty() ? pc_.files().working_folder() : settings_.screenshotFolder;
}

void WindowHost::screenshot() {
  const ScreenRect area = video_.picture_area();
  const Screenshot shot = save_screenshot(pc_.vga(), screenshot_folder(), settings_.screenshot4x3 ? area : ScreenRect{});
  if (!shot.error.empty()) {
    std::fprintf(stderr, "karmu: %s\n", shot.error.c_str());
    title_.show("Karmu - screenshot not saved", HostClock::now());
    return;
  }
  std::fprintf(stderr, "karmu: screenshot saved as %s\n", shot.file.string().c_str());
  if (!shot.copy.empty()) std::fprintf(stderr, "karmu: its 4:3 copy saved as %s\n", shot.copy.string().c_str());
  title_.show("Screenshot saved: " + shot.file.filename().string(), HostClock::now());
}

void WindowHost::set_settings(const Settings& settings) {
  settings_ = settings;
  volume_ = std::clamp(settings.volume, 0, FULL_VOLUME);
  muted_ = settings.mute;
}

void WindowHost::sound_key(SoundKey key) {
  if (key == SoundKey::MUTE) muted_ = !muted_;
  if (key == SoundKey::QUIETER || key == SoundKey::LOUDER) {
    volume_ = std::clamp(volume_ + (key == SoundKey::LOUDER ? VOLUME_STEP : -VOLUME_STEP), 0, FULL_VOLUME);
    muted_ = false;
  }
  // Started muted, the sound card is opened when sound is first asked for.
  if (!muted_ && !audio_.tried()) audio_.open(pc_.now());
  apply_volume();
  title_.show(muted_ ? "Karmu - muted (F8)" : "Karmu - volume " + std::to_string(volume_), HostClock::now());
}

void WindowHost::apply_volume() { audio_.set_gain(muted_ ? 0.0f : static_cast<float>(volume_) / FULL_VOLUME); }

void WindowHost::capture() {
  if (!settings_.capture) {
    std::fprintf(stderr, "karmu: no video of a demo played in the window (karmu_replay --video films it)\n");
    return;
  }
  capturing_ = !capturing_;
  if (capturing_) {
    captured_.push_back({pc_.now(), pc_.now(), time_of_day_name()});
    std::fprintf(stderr, "karmu: recording a video; F11 stops it, and it is saved when the game ends\n");
  } else {
    captured_.back().to = pc_.now();
    std::fprintf(stderr, "karmu: recording stopped (%.2f s)\n", ms_from_clocks(captured_.back().to - captured_.back().from) / 1000.0);
  }
  title_.set_lasting(capturing_ ? "Karmu - recording (F11 stops)" : "Karmu");
}

void WindowHost::check_display() {
  if (displayLost_ || !video_.lost()) return;
  displayLost_ = true;
  player_close();
}

// Everything the host side looks after: requests to close, the player's input, sound, picture.
void WindowHost::service_io(VideoOut::Moment moment) {
  lastIo_ = pc_.now();
  pacer_.limit_lag(pc_.now());
  check_signals();
  // Asking the display for events costs several system calls: not more often than this.
  const auto t = HostClock::now();
  if (t - lastPump_ >= PUMP_INTERVAL) {
    events_.pump();
    lastPump_ = t;
  }
  audio_.feed(pc_.speaker(), pc_.now(), pacer_.host_now());
  video_.present_if_due(pc_.vga(), moment);
  if (const auto title = title_.changed(HostClock::now())) video_.set_title(*title);
  check_display();
  end_if_forced();
}

Clocks WindowHost::sleep_limit(Clocks wait, bool idlePoll) {
  wait = std::min(wait, LONGEST_WAIT);
  if (audio_.sounding(pc_.speaker(), pc_.now())) wait = idlePoll ? IDLE_SOUNDING_WAIT : std::min(wait, SOUNDING_WAIT);
  const Clocks frame = video_.frame_wait(pc_.vga());
  return frame < wait && wait - frame > FRAME_WAKE_SLACK ? frame : wait;
}

void WindowHost::sleep_for_input(Clocks wait) {
  // The wait itself asks the display first, and wakes for the first event.
  if (events_.wait(ns_from_clocks(wait))) events_.pump();
  lastPump_ = HostClock::now();
}

// ---- the host's side ------------------------------------------------------------------------------

void WindowHost::service_call(VirtualPc&) {
  if (inHook_) return;
  InHook hook(inHook_);
  begin_hook();
  video_.may_have_changed();
  if (hostInput_.deliver_passed()) publish_next_event();
  if (pc_.now() - lastIo_ >= IO_STRIDE) {
    service_io(VideoOut::Moment::RUNNING);
    const Clocks ahead = pacer_.wait_before(pc_.now());
    if (ahead > LONGEST_RUN_AHEAD && !close_pending()) sleep_for_input(sleep_limit(ahead, false));
  }
  check_signals();
  end_if_forced();
  // The host ends the program's service call with the close request now (or did before).
  if (pc_.close_requested()) closeDelivered_ = true;
}

bool WindowHost::close_pending() const {
  return input_.close_waiting() || (pc_.close_requested() && !closeDelivered_);
}

void WindowHost::idle(VirtualPc&, Clocks next) { pass_time(hostInput_.idle_limit(pc_.now(), next), true); }

void WindowHost::wait_until(VirtualPc&, Clocks t) { pass_time(t, false); }

void WindowHost::pass_time(Clocks t, bool untilInput) {
  // Inside the host's own hook (a callback from the program's service) time only moves on.
  if (inHook_) {
    pc_.advance_to(t);
    return;
  }
  InHook hook(inHook_);
  begin_hook();
  pace_to(t, untilInput);
  if (hostInput_.deliver_passed()) publish_next_event();
}

void WindowHost::video_mode(VirtualPc&, uint8_t mode) {
  begin_hook();
  if (mode == MODE_13H) {
    if (displayLost_) return;  // the program goes on without a window, to its end
    const auto asked = HostClock::now();
    const int scale = std::max(settings_.scale, 0);
    const VideoOut::Shape shape{scale * SCREEN_W, scale * SCREEN_W * 3 / 4, settings_.fullscreen};
    if (!video_.is_open() && !video_.open(shape)) pc::exit(STATUS_NO_DISPLAY);
    if (!audio_.tried() && !muted_) audio_.open(pc_.now());
    apply_volume();
    video_.redraw();
    video_.present_if_due(pc_.vga(), VideoOut::Moment::WAITING);
    if (windowUpMs_ < 0 && video_.frames_presented() > 0) {
      windowUpMs_ = std::chrono::duration<double, std::milli>(HostClock::now() - asked).count();
    }
    // Opening the window and the sound card is the host's own pause: the program's time goes on
    // from where it stood, rather than running through that pause at once.
    pacer_.start(pc_.now());
  } else if (video_.is_open()) {
    events_.release_everything();
    video_.close();
  }
}

void WindowHost::console(const char* text, size_t n, bool error) {
  const std::string utf8 = cp437_to_utf8(text, n);
  std::FILE* out = error ? stderr : stdout;
  std::fwrite(utf8.data(), 1, utf8.size(), out);
  std::fflush(out);
}

Clocks WindowHost::next_event() const {
  return hostInput_.next_event();
}

void WindowHost::run_events(VirtualPc&) {
  if (hostInput_.deliver_due()) publish_next_event();
  video_.may_have_changed();  // the mouse driver draws its pointer where the mouse went
}

}  // namespace pc
