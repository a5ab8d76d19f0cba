#include "platform/web/page_host.h"

#include <emscripten/emscripten.h>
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
// Service calls between two looks at the host's clock.
constexpr unsigned CALLS_PER_LOOK = 64;
// The page is given its turn at least this often, also while the program computes.
constexpr auto LONGEST_BUSY = std::chrono::milliseconds(40);

// Whether the keyboard has brought the browser's focus to one of the page's own controls (Tab):
// the keys pressed there are the control's, not the game's. A click leaves no such focus.
EM_JS(int, page_control_has_keys, (), {
  const e = document.activeElement;
  return e && e.closest('#bar') && e.matches(':focus-visible') ? 1 : 0;
});

// A press on the picture gives the keys back to the game (the press itself moves no focus: it is
// the game's).
EM_JS(void, page_focus_game, (), {
  if (document.activeElement) document.activeElement.blur();
});

}  // namespace

PageHost::PageHost() {
  input_.on_change([this] { publish_next_event(); });
  emscripten_set_mousedown_callback(PICTURE_AREA, this, false, on_mouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_mouse);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_mouse);
  // A finger is the left button: down on the picture, moved and lifted anywhere.
  emscripten_set_touchstart_callback(PICTURE_AREA, this, false, on_touch);
  emscripten_set_touchmove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_touch);
  emscripten_set_touchend_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_touch);
  emscripten_set_touchcancel_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_touch);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_key);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_key);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_focus);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, on_resize);
  // Full screen changes the picture's area (the page's bar goes) without resizing the window.
  emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, false, on_fullscreen);
}

PageHost::~PageHost() { emscripten_html5_remove_all_event_listeners(); }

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

// ---- the page's events ------------------------------------------------------------------------------

int PageHost::on_mouse(int type, const EmscriptenMouseEvent* e, void* self) {
  auto& m = *static_cast<PageHost*>(self);
  if (!m.playing_) return false;
  const int bit = e->button == 0 ? MOUSE_LEFT : e->button == 2 ? MOUSE_RIGHT : 0;
  int buttons = m.buttons_;
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) buttons |= bit;
  if (type == EMSCRIPTEN_EVENT_MOUSEUP) buttons &= ~bit;
  // A release outside the picture counts; a press only on it.
  if (type == EMSCRIPTEN_EVENT_MOUSEUP && buttons == m.buttons_) return false;
  m.buttons_ = buttons;
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) page_focus_game();
  m.note(PageEvent{PageEvent::MOUSE, static_cast<int>(e->clientX), static_cast<int>(e->clientY), buttons});
  return type == EMSCRIPTEN_EVENT_MOUSEDOWN;  // no text selection or dragging from the picture
}

int PageHost::on_key(int type, const EmscriptenKeyboardEvent* e, void* self) {
  auto& m = *static_cast<PageHost*>(self);
  if (!m.playing_) return false;
  const std::string_view code(e->code, strnlen(e->code, sizeof e->code));
  const uint16_t key = moves_focus(code) ? 0 : dom_scan_code(code);
  if (!key) return false;
  // A release always reaches the game (it may have had the press), and never keeps a control's.
  const bool press = type == EMSCRIPTEN_EVENT_KEYDOWN;
  const bool controlsKeys = page_control_has_keys();
  if (press && controlsKeys) return false;
  PageEvent event{press ? PageEvent::KEY_DOWN : PageEvent::KEY_UP};
  event.key = key;
  event.shortcut = e->ctrlKey || e->altKey || e->metaKey;
  m.note(event);
  // The game has the keyboard; the browser keeps its own shortcuts.
  return !(controlsKeys || browser_keeps(code) || e->ctrlKey || e->metaKey);
}

int PageHost::on_touch(int type, const EmscriptenTouchEvent* e, void* self) {
  auto& m = *static_cast<PageHost*>(self);
  if (!m.playing_) return false;
  // The first finger only; the others are not the pointer.
  const EmscriptenTouchPoint* finger = nullptr;
  for (int i = 0; i < e->numTouches && !finger; ++i) {
    if (e->touches[i].isChanged && (m.finger_ < 0 || e->touches[i].identifier == m.finger_)) finger = &e->touches[i];
  }
  if (!finger) return m.finger_ >= 0;
  int buttons = m.buttons_;
  if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
    if (m.finger_ >= 0) return true;
    m.finger_ = finger->identifier;
    buttons |= MOUSE_LEFT;
  } else if (m.finger_ < 0) {
    return false;
  } else if (type != EMSCRIPTEN_EVENT_TOUCHMOVE) {
    m.finger_ = -1;
    buttons &= ~MOUSE_LEFT;
  }
  m.buttons_ = buttons;
  PageEvent event{PageEvent::MOUSE, static_cast<int>(finger->clientX), static_cast<int>(finger->clientY), buttons};
  event.touch = true;
  m.note(event);
  return true;  // the browser's own mouse events of the tap would press a second time
}

void PageHost::pad(double stickX, double stickY, uint32_t buttons) {
  if (!playing_) return;
  PageEvent event{PageEvent::PAD};
  event.stickX = stickX, event.stickY = stickY;
  event.buttons = static_cast<int>(buttons);
  event.at = emscripten_get_now();
  note(event);
}

int PageHost::on_focus(int, const EmscriptenFocusEvent*, void* self) {
  auto& m = *static_cast<PageHost*>(self);
  if (!m.playing_) return false;
  m.buttons_ = 0;
  m.finger_ = -1;
  m.note(PageEvent{PageEvent::LOST_FOCUS});
  return false;
}

int PageHost::on_resize(int, const EmscriptenUiEvent*, void* self) {
  auto& m = *static_cast<PageHost*>(self);
  if (m.playing_) m.note(PageEvent{PageEvent::RESIZED});
  return false;
}

int PageHost::on_fullscreen(int, const EmscriptenFullscreenChangeEvent*, void* self) {
  auto& m = *static_cast<PageHost*>(self);
  if (m.playing_) m.note(PageEvent{PageEvent::RESIZED});
  return false;
}

void PageHost::note(const PageEvent& e) {
  inbox_.push_back(e);
  page_wake();
}

bool PageHost::take_input() {
  if (inbox_.empty()) return false;
  video_.may_have_changed();  // the mouse driver draws its pointer where the mouse went
  std::vector<PageEvent> events;
  events.swap(inbox_);
  bool input = false;
  for (const PageEvent& e : events) {
    switch (e.kind) {
      case PageEvent::MOUSE: {
        int dx = 0, dy = 0;
        page_to_driver(area_, e.x, e.y, dx, dy);
        controls_.mouse(pc_.now(), dx, dy, e.buttons, e.touch ? ControlInput::TOUCH_MARGIN : ControlInput::MOUSE_MARGIN);
        if (e.buttons) audio_.wake_for_input(pc_.now());
        input = true;
        break;
      }
      case PageEvent::KEY_DOWN:
      case PageEvent::KEY_UP:
        controls_.key(pc_.now(), e.key, e.kind == PageEvent::KEY_DOWN, e.shortcut);
        if (e.kind == PageEvent::KEY_DOWN) audio_.wake_for_input(pc_.now());
        input = true;
        break;
      case PageEvent::LOST_FOCUS:
        controls_.release_everything(pc_.now());
        input = true;
        break;
      case PageEvent::PAD: {
        const double seconds = padReadAt_ < 0 ? 0 : (e.at - padReadAt_) / 1000;
        padReadAt_ = e.at;
        controls_.pad(pc_.now(), e.stickX, e.stickY, static_cast<uint32_t>(e.buttons), seconds);
        input = true;
        break;
      }
      case PageEvent::RESIZED:
        place_canvas();
        break;
    }
  }
  return input;
}

void PageHost::place_canvas() {
  int rect[4] = {0, 0, 0, 0};
  double ratio = 1.0;
  page_area(rect, &ratio);
  area_ = PageArea{rect[0], rect[1], rect[2], rect[3], ratio};
  const CanvasPlace place = pc::place_canvas(area_);
  page_place_canvas(place.css.x, place.css.y, place.css.w, place.css.h, place.canvasW, place.canvasH);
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
