#include "platform/web/browser_machine.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/realtime/cp437.h"
#include "platform/web/dom_keys.h"
#include "platform/web/page.h"

namespace pc {

namespace {

using HostClock = Pacer::HostClock;

// The page's element the picture lives in; a press counts for the game only there.
const char* const PICTURE_AREA = "#screen";
// The VGA refreshed mode 13h at 70 frames a second; a changed picture is shown at most that often.
constexpr auto PICTURE_TIME = std::chrono::nanoseconds(1000000000 / 70);
// While the speaker sounds, its sound is rendered at least this often.
constexpr auto FEED_TIME = std::chrono::milliseconds(4);
// Service calls between two looks at the host's clock.
constexpr unsigned CALLS_PER_LOOK = 64;
// The page is given its turn at least this often, also while the program computes.
constexpr auto LONGEST_BUSY = std::chrono::milliseconds(40);

Clocks clocks_of(HostClock::duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return ns > 0 ? clocks_from_ns(static_cast<uint64_t>(ns)) : 0;
}

}  // namespace

BrowserMachine::BrowserMachine() {
  input_.on_change([this] { publish_next_event(); });
  emscripten_set_mousedown_callback(PICTURE_AREA, this, false, on_mouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_mouse);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_mouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_key);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_key);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_focus);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_resize);
  // Full screen changes the picture's area (the page's bar goes) without resizing the window.
  emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, false, on_fullscreen);
}

BrowserMachine::~BrowserMachine() { emscripten_html5_remove_all_event_listeners(); }

void BrowserMachine::play_back(DemoPlayer* player) {
  demo_ = player;
  input_.take_player_input(player == nullptr);
  publish_next_event();
}

void BrowserMachine::publish_next_event() {
  set_next_event(std::min(input_.earliest_due(), demo_ ? demo_->next_input_time() : NEVER));
}

Clocks BrowserMachine::next_event() const {
  return std::min(input_.next_due(), demo_ ? demo_->next_event() : NEVER);
}

void BrowserMachine::run_events(VirtualPc&) {
  input_.deliver_due();
  if (demo_) {
    demo_->run_due_events();
    publish_next_event();
  }
}

int BrowserMachine::play(int (*entry)(int, char**), const std::vector<std::string>& args) {
  if (playing_) return STATUS_BUSY;
  playing_ = true;
  struct EndOfPlay {
    BrowserMachine& m;
    ~EndOfPlay() {
      m.graphics_ = false;
      m.playing_ = false;
    }
  } endOfPlay{*this};

  inbox_.clear();
  input_.release_everything();
  input_.clear();
  buttons_ = 0;
  filesWritten_ = false;
  picturesShown_ = sleeps_ = samplesPlayed_ = audibleSamples_ = soundDropped_ = 0;
  worstLeadMs_ = worstSoundLatencyMs_ = 0;
  audioLatencyMs_ = page_audio_latency() * 1000.0;
  const int rate = page_audio_frame() >= 0 ? page_audio_rate() : 0;
  speaker_.restart(0, rate);
  place_canvas();
  // The DOS clock shows the time of day, so that every game is seeded afresh (a demo's own start).
  if (!demo_) pc_.runtime().set_start_time(static_cast<int64_t>(std::time(nullptr)));
  // A run starts at virtual time 0; real time is laid onto it now.
  pacer_.start(0);
  lastTurn_ = HostClock::now();
  const int status = pc_.run_program(entry, args);
  // What the program wrote reaches the page's storage before the page shows the report.
  if (filesWritten_) page_keep_files();
  return status;
}

// ---- the page's events ------------------------------------------------------------------------------

int BrowserMachine::on_mouse(int type, const EmscriptenMouseEvent* e, void* self) {
  auto& m = *static_cast<BrowserMachine*>(self);
  if (!m.playing_) return false;
  const int bit = e->button == 0 ? MOUSE_LEFT : e->button == 2 ? MOUSE_RIGHT : 0;
  int buttons = m.buttons_;
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) buttons |= bit;
  if (type == EMSCRIPTEN_EVENT_MOUSEUP) buttons &= ~bit;
  // A release outside the picture counts; a press only on it.
  if (type == EMSCRIPTEN_EVENT_MOUSEUP && buttons == m.buttons_) return false;
  m.buttons_ = buttons;
  m.note(PageEvent{PageEvent::MOUSE, static_cast<int>(e->clientX), static_cast<int>(e->clientY), buttons});
  return type == EMSCRIPTEN_EVENT_MOUSEDOWN;  // no text selection or dragging from the picture
}

int BrowserMachine::on_key(int type, const EmscriptenKeyboardEvent* e, void* self) {
  auto& m = *static_cast<BrowserMachine*>(self);
  if (!m.playing_) return false;
  const std::string_view code(e->code, strnlen(e->code, sizeof e->code));
  const uint16_t key = dom_scan_code(code);
  if (!key) return false;
  PageEvent event{type == EMSCRIPTEN_EVENT_KEYDOWN ? PageEvent::KEY_DOWN : PageEvent::KEY_UP};
  event.key = key;
  m.note(event);
  // The game has the keyboard; the browser keeps its own shortcuts.
  return !(browser_keeps(code) || e->ctrlKey || e->metaKey);
}

int BrowserMachine::on_focus(int, const EmscriptenFocusEvent*, void* self) {
  auto& m = *static_cast<BrowserMachine*>(self);
  if (!m.playing_) return false;
  m.buttons_ = 0;
  m.note(PageEvent{PageEvent::LOST_FOCUS});
  return false;
}

int BrowserMachine::on_resize(int, const EmscriptenUiEvent*, void* self) {
  auto& m = *static_cast<BrowserMachine*>(self);
  if (m.playing_) m.note(PageEvent{PageEvent::RESIZED});
  return false;
}

int BrowserMachine::on_fullscreen(int, const EmscriptenFullscreenChangeEvent*, void* self) {
  auto& m = *static_cast<BrowserMachine*>(self);
  if (m.playing_) m.note(PageEvent{PageEvent::RESIZED});
  return false;
}

void BrowserMachine::note(const PageEvent& e) {
  inbox_.push_back(e);
  page_wake();
}

bool BrowserMachine::take_input() {
  if (inbox_.empty()) return false;
  std::vector<PageEvent> events;
  events.swap(inbox_);
  bool input = false;
  for (const PageEvent& e : events) {
    switch (e.kind) {
      case PageEvent::MOUSE: {
        int dx = 0, dy = 0;
        page_to_driver(area_, e.x, e.y, dx, dy);
        input_.mouse(dx, dy, e.buttons);
        input = true;
        break;
      }
      case PageEvent::KEY_DOWN:
      case PageEvent::KEY_UP:
        input_.key(e.key, e.kind == PageEvent::KEY_DOWN);
        input = true;
        break;
      case PageEvent::LOST_FOCUS:
        input_.release_everything();
        input = true;
        break;
      case PageEvent::RESIZED:
        place_canvas();
        break;
    }
  }
  return input;
}

void BrowserMachine::place_canvas() {
  int rect[4] = {0, 0, 0, 0};
  double ratio = 1.0;
  page_area(rect, &ratio);
  area_ = PageArea{rect[0], rect[1], rect[2], rect[3], ratio};
  const CanvasPlace place = pc::place_canvas(area_);
  page_place_canvas(place.css.x, place.css.y, place.css.w, place.css.h, place.canvasW, place.canvasH);
}

// ---- time -------------------------------------------------------------------------------------------

void BrowserMachine::service_call(VirtualPc&) {
  take_input();
  if (pc_.files().writing()) filesWritten_ = true;
  if (++callsSinceClock_ < CALLS_PER_LOOK) return;
  callsSinceClock_ = 0;
  // Service calls cost their clocks: what they take ahead of real time is waited out. A picture
  // shown needs the page's turn to be drawn, and a long computation gives the page its turn too.
  const Clocks ahead = pacer_.wait_before(pc_.now());
  note_lead();
  // The sound reaches the page's player while the program computes too (its thread plays it).
  if (speaker_.streaming() || SpeakerFeed::sounding(pc_.speaker(), pc_.now())) feed_audio();
  const uint64_t shownBefore = picturesShown_;
  if (HostClock::now() - lastPicture_ >= PICTURE_TIME) present_if_due();
  if (ahead >= SHORTEST_SLEEP || picturesShown_ != shownBefore || HostClock::now() - lastTurn_ > LONGEST_BUSY) {
    sleep(ahead >= SHORTEST_SLEEP ? ahead : 0);
  }
}

void BrowserMachine::idle(VirtualPc&, Clocks next) {
  // A demo's input that came in a service call's own step must not be passed by an idle poll.
  if (demo_) next = std::max(pc_.now(), std::min(next, demo_->idle_limit()));
  pass_time(next, true);
}

void BrowserMachine::wait_until(VirtualPc&, Clocks t) { pass_time(t, false); }

void BrowserMachine::pass_time(Clocks until, bool idle) {
  for (;;) {
    if (!inbox_.empty()) {
      // Input reaches the virtual PC at the virtual moment of its arrival.
      pc_.advance_to(std::clamp(pacer_.host_now(), pc_.now(), std::max(pc_.now(), until)));
      if (take_input() && idle) return;
    }
    pacer_.limit_lag(pc_.now());
    const Clocks ahead = pacer_.wait_before(until);
    if (ahead < SHORTEST_SLEEP) break;
    keep_files_if_written();
    sleep(std::min({ahead, present_if_due(), feed_audio(), LONGEST_SLEEP}));
  }
  pc_.advance_to(until);
  note_lead();
}

void BrowserMachine::note_lead() {
  const Clocks host = pacer_.host_now();
  if (pc_.now() > host) worstLeadMs_ = std::max(worstLeadMs_, ms_from_clocks(pc_.now() - host));
}

void BrowserMachine::sleep(Clocks wait) {
  ++sleeps_;
  page_sleep(static_cast<double>(ns_from_clocks(wait)) / 1e6);
  lastTurn_ = HostClock::now();
}

// ---- picture ----------------------------------------------------------------------------------------

void BrowserMachine::video_mode(VirtualPc&, uint8_t mode) {
  graphics_ = mode == MODE_13H;
  page_video(graphics_ ? 1 : 0);
  if (graphics_) {
    picture_.redraw();
    lastPicture_ = HostClock::now() - PICTURE_TIME;
    present_if_due();
  } else {
    buttons_ = 0;
    input_.release_everything();
    }
}

Clocks BrowserMachine::present_if_due() {
  if (!graphics_ || !picture_.changed(pc_.vga())) return NEVER;
  const auto since = HostClock::now() - lastPicture_;
  if (since < PICTURE_TIME) return clocks_of(PICTURE_TIME - since) + 1;
  lastPicture_ = HostClock::now();
  const std::vector<uint32_t>& pixels = picture_.take(pc_.vga());
  page_show_picture(reinterpret_cast<const uint8_t*>(pixels.data()));
  ++picturesShown_;
  return NEVER;
}

// ---- sound ------------------------------------------------------------------------------------------

Clocks BrowserMachine::feed_audio() {
  const bool sounding = SpeakerFeed::sounding(pc_.speaker(), pc_.now());
  const auto t = HostClock::now();
  if (sounding && t - lastFeed_ < FEED_TIME) return clocks_of(FEED_TIME - (t - lastFeed_)) + 1;
  lastFeed_ = t;
  const int rate = page_audio_frame() >= 0 ? page_audio_rate() : 0;
  // The page's sound has stopped, or started again: the stream starts afresh.
  if (rate != speaker_.sample_rate()) speaker_.restart(pc_.now(), rate);
  // The page's player plays every piece whole, one after the other; a stream ends after a long
  // silence, and the next one starts with its sound.
  const bool streaming = speaker_.streaming();
  const SpeakerFeed::Piece* piece = speaker_.render(pc_.speaker(), pc_.now(), true);
  if (piece) {
    const auto n = static_cast<int>(piece->samples.size());
    page_audio_send(piece->samples.data(), n, streaming ? 0 : 1);
    samplesPlayed_ += piece->samples.size();
    if (piece->audible) audibleSamples_ += piece->samples.size();
    if (piece->onset != NEVER) {
      // From the speaker starting to sound to the loudspeaker playing it: the time it took to be
      // rendered, the player's lead, and the browser's and the device's own latency.
      const Clocks host = pacer_.host_now();
      const double ms = ms_from_clocks(host > piece->onset ? host - piece->onset : 0) + page_audio_lead() * 1000.0 +
                        audioLatencyMs_;
      worstSoundLatencyMs_ = std::max(worstSoundLatencyMs_, ms);
    }
  } else if (streaming && !speaker_.streaming()) {
    page_audio_end();
  }
  soundDropped_ = static_cast<uint64_t>(page_audio_dropped());
  return sounding ? clocks_of(FEED_TIME) : NEVER;
}

// ---- files and text ---------------------------------------------------------------------------------

void BrowserMachine::keep_files_if_written() {
  if (!filesWritten_ || pc_.files().writing()) return;
  filesWritten_ = false;
  page_keep_files();
}

void BrowserMachine::console(const char* text, size_t n, bool error) {
  const std::string utf8 = cp437_to_utf8(text, n);
  page_console(utf8.data(), static_cast<int>(utf8.size()), error ? 1 : 0);
}

std::string BrowserMachine::figures() const {
  const Scheduler& s = pc_.scheduler();
  char text[1024];
  std::snprintf(text, sizeof text,
                "{\"playing\":%s,\"virtualMs\":%.3f,\"hostMs\":%.3f,\"lastInputPollMs\":%.3f,"
                "\"lastInputEventMs\":%.3f,\"picturesShown\":%llu,\"sleeps\":%llu,\"samplesPlayed\":%llu,"
                "\"audibleSamples\":%llu,\"soundDropped\":%llu,\"sampleRate\":%d,\"worstLeadMs\":%.3f,"
                "\"worstSoundLatencyMs\":%.3f}",
                playing_ ? "true" : "false", ms_from_clocks(pc_.now()), playing_ ? ms_from_clocks(pacer_.host_now()) : 0.0,
                ms_from_clocks(s.last_input_poll()), ms_from_clocks(s.last_input_event()),
                static_cast<unsigned long long>(picturesShown_), static_cast<unsigned long long>(sleeps_),
                static_cast<unsigned long long>(samplesPlayed_), static_cast<unsigned long long>(audibleSamples_),
                static_cast<unsigned long long>(soundDropped_), speaker_.sample_rate(), worstLeadMs_,
                worstSoundLatencyMs_);
  return text;
}

}  // namespace pc
