// The page's host: the program run in real time in the browser, its sleeps, sound, picture and
// figures; the browser's events are taken in by page_events.cpp.
#include "platform/web/page_host.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/realtime/cp437.h"
#include "platform/web/page.h"

namespace pc {

namespace {

using HostClock = Pacer::HostClock;

// Service calls between two looks at the host's clock.
constexpr unsigned CALLS_PER_LOOK = 64;
// The page is given its turn at least this often, also while the program computes.
constexpr auto LONGEST_BUSY = std::chrono::milliseconds(40);

}  // namespace

void PageHost::play_back(DemoReplay* replay) {
  hostInput_.play_back(replay);
  publish_next_event();
}

void PageHost::publish_next_event() {
  set_next_event(hostInput_.earliest_due());
}

Clocks PageHost::next_event() const {
  return hostInput_.next_event();
}

void PageHost::run_events(VirtualPc&) {
  if (hostInput_.deliver_due()) publish_next_event();
  video_.may_have_changed();  // the mouse driver draws its pointer where the mouse went
}

int PageHost::play(int (*entry)(int, char**), const std::vector<std::string>& args) {
  if (playing_) return STATUS_BUSY;
  playing_ = true;
  struct EndOfPlay {
    PageHost& m;
    ~EndOfPlay() {
      m.video_.stop();
      m.playing_ = false;
    }
  } endOfPlay{*this};

  inbox_.clear();
  controls_.release_everything(pc_.now());
  input_.clear();
  controls_.clear();
  buttons_ = 0;
  finger_ = -1;
  padReadAt_ = -1;
  filesWritten_ = false;
  sleeps_ = 0;
  worstLeadMs_ = 0;
  video_.restart();
  audio_.restart();
  place_canvas();
  // The DOS clock shows the time of day, so that every game is seeded afresh (a demo keeps the
  // start time it was recorded with).
  if (!hostInput_.demo()) pc_.runtime().set_start_time(static_cast<int64_t>(std::time(nullptr)));
  // A run starts at virtual time 0; real time is laid onto it now.
  pacer_.start(0);
  audio_.pacer_started();
  hostSeen_ = 0;
  lastTurn_ = HostClock::now();
  const int status = pc_.run_program(entry, args);
  audio_.finish(pc_.speaker(), pc_.now());
  // What the program wrote reaches the page's storage before the page shows the report.
  if (filesWritten_) page_keep_files();
  return status;
}

// ---- time -------------------------------------------------------------------------------------------

void PageHost::service_call(VirtualPc&) {
  video_.may_have_changed();
  take_input();
  if (hostInput_.deliver_passed()) publish_next_event();
  if (pc_.files().writing()) filesWritten_ = true;
  if (++callsSinceClock_ < CALLS_PER_LOOK) return;
  callsSinceClock_ = 0;
  audio_.pace(pacer_);
  // Service calls cost their clocks: what they take ahead of real time is waited out. A picture
  // shown needs the page's turn to be drawn, and a long computation gives the page its turn too.
  const Clocks ahead = pacer_.wait_before(pc_.now());
  note_lead();
  // The sound reaches the page's player while the program computes too (its thread plays it).
  if (audio_.streaming() || SpeakerFeed::sounding(pc_.speaker(), pc_.now())) feed_audio();
  const uint64_t shownBefore = video_.pictures_shown();
  const Clocks host = pacer_.host_now();
  // Only a computation that has run for a frame shows its picture from here: the few calls of a
  // game between two waits are shown once, whole, when it waits, not half drawn in a wake more.
  const auto running = HostClock::now() - lastTurn_;
  if (running >= ShownPicture::FRAME_TIME) video_.present_if_due(pc_.vga(), host > pc_.now() ? host - pc_.now() : 0);
  if (ahead >= SHORTEST_SLEEP || video_.pictures_shown() != shownBefore || running > LONGEST_BUSY) {
    sleep(ahead >= SHORTEST_SLEEP ? ahead : 0);
  }
}

void PageHost::idle(VirtualPc&, Clocks next) {
  next = hostInput_.idle_limit(pc_.now(), next);
  pass_time(next, true);
}

void PageHost::wait_until(VirtualPc&, Clocks t) { pass_time(t, false); }

void PageHost::pass_time(Clocks until, bool idle) {
  // Behind real time, a moment the host's clock was already seen past is moved on to without
  // reading the clock again: a program behind waits hundreds of times between two of the page's
  // turns, and each reading of the page's clock is a call out to the browser.
  if (until <= hostSeen_ && inbox_.empty()) {
    pc_.advance_to(until);
    if (hostInput_.deliver_passed()) publish_next_event();
    return;
  }
  for (;;) {
    if (!inbox_.empty()) {
      // Input reaches the virtual PC at the virtual moment of its arrival.
      pc_.advance_to(std::clamp(pacer_.host_now(), pc_.now(), std::max(pc_.now(), until)));
      if (hostInput_.deliver_passed()) publish_next_event();
      if (take_input() && idle) return;
    }
    audio_.pace(pacer_);
    limit_lag();
    const Clocks host = hostSeen_ = pacer_.host_now();
    const Clocks ahead = until > host ? until - host : 0;
    if (ahead < SHORTEST_SLEEP) break;
    // Up to the present at once (before `until` the program sees nothing happen but the
    // interrupts of a wait), so that the sound is rendered and sent as the time passes, not at
    // the wait's end.
    if (host > pc_.now()) pc_.advance_to(host);
    keep_files_if_written();
    const Clocks wait = std::min({ahead, feed_audio(), LONGEST_SLEEP});
    // An idle program's picture is looked at before the sleep rather than in a wake of its own.
    if (idle) video_.look_before_idle_sleep(pc_.vga(), wait);
    sleep(std::min(wait, video_.present_if_due(pc_.vga())));
  }
  pc_.advance_to(until);
  if (hostInput_.deliver_passed()) publish_next_event();
  note_lead();
}

void PageHost::limit_lag() {
  if (pacer_.limit_lag(pc_.now())) audio_.pacer_started();
}

void PageHost::note_lead() {
  const Clocks host = pacer_.host_now();
  if (pc_.now() > host) worstLeadMs_ = std::max(worstLeadMs_, ms_from_clocks(pc_.now() - host));
}

void PageHost::sleep(Clocks wait) {
  ++sleeps_;
  page_sleep(static_cast<double>(ns_from_clocks(wait)) / 1e6);
  lastTurn_ = HostClock::now();
}

// ---- picture ----------------------------------------------------------------------------------------

void PageHost::video_mode(VirtualPc&, uint8_t mode) {
  video_.set_graphics(mode == MODE_13H, pc_.vga());
  if (!video_.graphics()) {
    buttons_ = 0;
    finger_ = -1;
    controls_.release_everything(pc_.now());
  }
}

// ---- sound ------------------------------------------------------------------------------------------

Clocks PageHost::feed_audio() { return audio_.feed(pc_.speaker(), pc_.now(), pacer_.host_now()); }

// ---- files and text ---------------------------------------------------------------------------------

void PageHost::keep_files_if_written() {
  if (!filesWritten_ || pc_.files().writing()) return;
  filesWritten_ = false;
  page_keep_files();
}

void PageHost::console(const char* text, size_t n, bool error) {
  const std::string utf8 = cp437_to_utf8(text, n);
  page_console(utf8.data(), static_cast<int>(utf8.size()), error ? 1 : 0);
}

size_t PageHost::input_waiting() const {
  return inbox_.size() + input_.mouse_waiting() + input_.keys_waiting() + (input_.close_waiting() ? 1 : 0);
}

std::string PageHost::figures() const {
  const Scheduler& s = pc_.scheduler();
  char text[1024];
  std::snprintf(text, sizeof text,
                "{\"playing\":%s,\"virtualMs\":%.3f,\"hostMs\":%.3f,\"lastInputPollMs\":%.3f,"
                "\"lastInputEventMs\":%.3f,\"picturesShown\":%llu,\"sleeps\":%llu,\"samplesPlayed\":%llu,"
                "\"audibleSamples\":%llu,\"soundDropped\":%llu,\"sampleRate\":%d,\"worstLeadMs\":%.3f,"
                "\"worstSoundLatencyMs\":%.3f,\"soundResting\":%s,\"inputWaiting\":%zu,\"pacedToAudio\":%s,"
                "\"audioClockPace\":%.4f,\"pace\":%.4f,\"audioClockDistanceMs\":%.3f,\"audioClockFallbacks\":%llu}",
                playing_ ? "true" : "false", ms_from_clocks(pc_.now()), playing_ ? ms_from_clocks(pacer_.host_now()) : 0.0,
                ms_from_clocks(s.last_input_poll()), ms_from_clocks(s.last_input_event()),
                static_cast<unsigned long long>(video_.pictures_shown()), static_cast<unsigned long long>(sleeps_),
                static_cast<unsigned long long>(audio_.samples_played()),
                static_cast<unsigned long long>(audio_.audible_samples()),
                static_cast<unsigned long long>(audio_.sound_dropped()), audio_.sample_rate(), worstLeadMs_,
                audio_.worst_latency_ms(), audio_.resting() ? "true" : "false", input_waiting(),
                audio_.clock().following() ? "true" : "false", audio_.clock().clock_pace(), pacer_.pace(),
                1000 * audio_.clock().distance_seconds(), static_cast<unsigned long long>(audio_.clock().fallbacks()));
  return text;
}

}  // namespace pc
