#include "platform/sdl/window_machine.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/realtime/cp437.h"
#include "platform/sdl/keymap.h"
#include "platform/realtime/layout.h"
#include "platform/realtime/audio_plan.h"
#include "platform/realtime/pacer.h"
#include "platform/speaker_render.h"

namespace pc {

namespace {

constexpr int WINDOW_W = 960;
constexpr int WINDOW_H = 720;
// The VGA refreshed mode 13h at 70 frames a second; a changed picture is shown at most that often.
constexpr auto FRAME_TIME = std::chrono::nanoseconds(1000000000 / 70);
// Events, sound and pictures are looked after at most this often from ordinary service calls.
constexpr auto IO_INTERVAL = std::chrono::microseconds(1000);
// While the speaker sounds, sound is rendered at least this often.
constexpr auto FEED_INTERVAL = std::chrono::microseconds(4000);
constexpr Clocks SOUNDING_WAIT = clocks_from_ms(4);
// Longest single sleep, so that signals and the sound are looked after.
constexpr Clocks LONGEST_WAIT = clocks_from_ms(50);
// Shortest sleep of a busy-polling program: interrupts due sooner (the music's 18 kHz timer) are
// then run together, each at its own virtual time, instead of waking the host for every one.
constexpr Clocks SHORTEST_IDLE = clocks_from_ms(1);
// After this long with the speaker off, the sound stream is left and started afresh later.
constexpr Clocks QUIET_AFTER = clocks_from_ms(250);
// Behind real time by more than this (a suspended host, a debugger), the clock is set forward
// instead of running every timer tick missed.
constexpr Clocks LONGEST_CATCH_UP = 2 * static_cast<Clocks>(PIT_HZ);
constexpr float SPEAKER_GAIN = 1.0f;

// Close requests from the player (window, Ctrl+C, SIGTERM) in this process.
std::atomic<int> closeRequests{0};
std::atomic<bool> signalPending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void on_signal(int) {
  if (closeRequests.fetch_add(1) >= 1) std::_Exit(WindowMachine::STATUS_FORCED_CLOSE);
  signalPending.store(true);
}

// A second close request ends the process at once; the first asks the program to end.
void count_close_request() {
  if (closeRequests.fetch_add(1) >= 1) std::_Exit(WindowMachine::STATUS_FORCED_CLOSE);
}

// Silences standard error while the sound and video libraries probe their drivers: they print a
// line for every driver that is not there, and the program says in one line what went wrong.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// SDL falls back to drivers that show nothing (offscreen, dummy); those count as a display only
// when asked for by name.
bool shows_nothing(const char* driver) {
  if (!driver) return true;
  const std::string name = driver;
  if (name != "offscreen" && name != "dummy" && name != "evdev") return false;
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  return !wanted || SDL_strcasecmp(wanted, driver) != 0;
}

// A renderer that draws with the CPU, or through an OpenGL that does (llvmpipe and the like):
// then the window machine enlarges the picture itself and shows it through SDL's plain software
// renderer, which costs a fraction of what drawing it through a software OpenGL does.
bool draws_on_cpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  const std::string name = info.name ? info.name : "";
  if (name != "opengl" && name != "opengles2") return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  const unsigned char* glRenderer = getString(0x1F01);  // GL_RENDERER
  if (!glRenderer) return false;
  std::string text = reinterpret_cast<const char*>(glRenderer);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos ||
         text.find("software") != std::string::npos || text.find("swrast") != std::string::npos;
}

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

int key_index(uint16_t key) { return (key & 0x7F) | (is_extended(key) ? 0x80 : 0); }

}  // namespace

WindowMachine::WindowMachine() : shown_(SCREEN_BYTES, 0) {
  pc_.scheduler().set_call_cost(0);  // real time is the only clock
}

WindowMachine::~WindowMachine() {
  close_window();
  close_audio();
  if (videoStarted_ || audioTried_) SDL_Quit();
}

void WindowMachine::install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// ---- time ---------------------------------------------------------------------------------------

void WindowMachine::begin_hook() {
  // A new run starts at time 0: the host clock is laid onto it afresh.
  if (!running_ || pc_.now() < lastNow_) {
    running_ = true;
    epoch_ = HostClock::now();
    base_ = pc_.now();
    // The DOS clock shows the host's time of day, so that every game is seeded afresh.
    pc_.runtime().set_start_time(static_cast<int64_t>(std::time(nullptr)));
    fedTo_ = pc_.now();
    streamStale_ = true;
    input_.clear();
    set_next_event(input_.next_due());
    closeDelivered_ = false;
    closeRequests.store(0);
    signalPending.store(false);
  }
  lastNow_ = pc_.now();
}

Clocks WindowMachine::host_now() const {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(HostClock::now() - epoch_).count();
  return base_ + clocks_from_ns(ns > 0 ? static_cast<uint64_t>(ns) : 0);
}

void WindowMachine::catch_up() {
  const Clocks host = host_now();
  if (host > pc_.now() + LONGEST_CATCH_UP) {
    epoch_ = HostClock::now();
    base_ = pc_.now();
    return;
  }
  if (host > pc_.now()) pc_.advance_to(host);
  lastNow_ = pc_.now();
}

void WindowMachine::check_signals() {
  if (signalPending.exchange(false)) pc_.request_close();
}

void WindowMachine::player_close() {
  count_close_request();
  if (pc_.request_close()) std::_Exit(STATUS_FORCED_CLOSE);
}

// Everything the host side looks after: requests to close, the player's input, sound, picture.
void WindowMachine::service_io() {
  lastIo_ = HostClock::now();
  check_signals();
  catch_up();
  pump_events();
  feed_audio();
  present_if_due();
}

// ---- backend hooks --------------------------------------------------------------------------------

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
    pc_.advance_to(std::max(pc_.now(), std::min(next, host_now())));
    return;
  }
  InHook hook(inHook_);
  begin_hook();
  input_.take_arrived();
  service_io();
  const Clocks host = host_now();
  if (!input_.take_arrived() && !close_pending() && next > host) {
    Clocks wait = std::clamp(next - host, SHORTEST_IDLE, LONGEST_WAIT);
    if (sounding()) wait = std::min(wait, SOUNDING_WAIT);
    wait = std::min(wait, frame_wait());
    if (wait_for_input(wait)) pump_events();
    catch_up();
    present_if_due();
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
    const Clocks host = host_now();
    if (host >= t) {
      pc_.advance_to(std::max(pc_.now(), t));
      break;
    }
    Clocks wait = std::min(t - host, LONGEST_WAIT);
    if (sounding()) wait = std::min(wait, SOUNDING_WAIT);
    wait = std::min(wait, frame_wait());
    if (wait_for_input(wait)) pump_events();
  }
  lastNow_ = pc_.now();
}

void WindowMachine::video_mode(VirtualPc&, uint8_t mode) {
  begin_hook();
  if (mode == 0x13) {
    if (!window_ && !open_window()) pc::exit(STATUS_NO_DISPLAY);
    if (!audioTried_) open_audio();
    redraw_ = true;
    present_if_due();
  } else if (window_) {
    release_everything();
    close_window();
  }
}

void WindowMachine::console(const char* text, size_t n, bool error) {
  const std::string utf8 = cp437_to_utf8(text, n);
  std::FILE* out = error ? stderr : stdout;
  std::fwrite(utf8.data(), 1, utf8.size(), out);
  std::fflush(out);
}


void WindowMachine::run_events(VirtualPc&) {
  input_.deliver_due();
  set_next_event(input_.next_due());
}

// ---- window ---------------------------------------------------------------------------------------

bool WindowMachine::open_window() {
  if (!videoStarted_) {
    // The program's own handlers answer Ctrl+C and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SDL's software renderer then shows its pictures through the display's own shared memory
    // rather than through an OpenGL context (which, drawn by the CPU, costs ten times as much).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  int failed;
  {
    QuietStderr quiet;
    failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  if (failed != 0) {
    std::fprintf(stderr, "karmu: no display to open the window on (%s)\n", SDL_GetError());
    return false;
  }
  videoStarted_ = true;
  if (shows_nothing(SDL_GetCurrentVideoDriver())) {
    std::fprintf(stderr, "karmu: no display to open the window on (is DISPLAY or WAYLAND_DISPLAY set?)\n");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  window_ = SDL_CreateWindow("Karmu", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOW_W, WINDOW_H,
                             SDL_WINDOW_RESIZABLE);
  if (window_) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    cpuScale_ = renderer_ && draws_on_cpu(renderer_);
    SDL_RendererInfo info{};
    if (cpuScale_ && SDL_GetRendererInfo(renderer_, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
  }
  if (renderer_) {
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  }
  if (!source_) {
    std::fprintf(stderr, "karmu: cannot open the window (%s)\n", SDL_GetError());
    close_window();
    return false;
  }
  SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    maxTextureW_ = info.max_texture_width;
    maxTextureH_ = info.max_texture_height;
  }
  SDL_SetWindowMinimumSize(window_, 320, 240);
  cursorShown_ = true;
  redraw_ = true;
  lastPresent_ = HostClock::now() - FRAME_TIME;
  return true;
}

void WindowMachine::close_window() {
  if (final_) SDL_DestroyTexture(final_);
  final_ = nullptr;
  if (crisp_) SDL_DestroyTexture(crisp_);
  if (source_) SDL_DestroyTexture(source_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  crisp_ = source_ = nullptr;
  crispW_ = crispH_ = 0;
  renderer_ = nullptr;
  if (window_) {
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

bool WindowMachine::display_changed() const {
  return redraw_ || pc_.vga().generation() != shownGeneration_ || std::memcmp(pc_.vga().memory(), shown_.data(), SCREEN_BYTES) != 0;
}

Clocks WindowMachine::frame_wait() const {
  if (!renderer_ || !display_changed()) return NEVER;
  const auto since = HostClock::now() - lastPresent_;
  if (since >= FRAME_TIME) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(FRAME_TIME - since).count();
  return clocks_from_ns(static_cast<uint64_t>(left)) + 1;
}

void WindowMachine::present_if_due() {
  if (!renderer_) return;
  const auto t = HostClock::now();
  if (t - lastPresent_ < FRAME_TIME) return;
  if (!display_changed()) return;
  lastPresent_ = t;
  draw_frame();
}

void WindowMachine::draw_frame() {
  // The frame buffer through the DAC.
  uint32_t palette[256];
  const auto& dac = pc_.vga().dac();
  for (int i = 0; i < 256; ++i) {
    palette[i] = 0xFF000000u | static_cast<uint32_t>(dac_to_8bit(dac[i * 3])) << 16 |
                 static_cast<uint32_t>(dac_to_8bit(dac[i * 3 + 1])) << 8 | dac_to_8bit(dac[i * 3 + 2]);
  }
  frame_.resize(SCREEN_BYTES);
  const uint8_t* src = pc_.vga().memory();
  for (size_t i = 0; i < SCREEN_BYTES; ++i) frame_[i] = palette[src[i]];
  std::memcpy(shown_.data(), pc_.vga().memory(), SCREEN_BYTES);
  shownGeneration_ = pc_.vga().generation();
  redraw_ = false;

  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const ScreenRect pic = letterbox(outW, outH);
  if (pic.w <= 0 || pic.h <= 0) return;
  const SDL_Rect dest{pic.x, pic.y, pic.w, pic.h};
  const IntegerScale whole = crisp_scale(pic, maxTextureW_, maxTextureH_);

  SDL_Texture* shown = nullptr;
  if (cpuScale_) {
    if (!final_ || scaler_.width() != pic.w || scaler_.height() != pic.h) {
      if (final_) SDL_DestroyTexture(final_);
      final_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pic.w, pic.h);
      scaler_.set_size(pic.w, pic.h, whole);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (final_ && SDL_LockTexture(final_, nullptr, &pixels, &pitch) == 0) {
      scaler_.scale(frame_.data(), static_cast<uint32_t*>(pixels), pitch);
      SDL_UnlockTexture(final_);
      shown = final_;
    }
  }
  if (!shown) {
    // Crisp on the card: whole pixels first, nearest neighbour; then smoothly to the final size.
    SDL_UpdateTexture(source_, nullptr, frame_.data(), 320 * 4);
    shown = source_;
    if (SDL_RenderTargetSupported(renderer_)) {
      const int w = 320 * whole.x, h = 200 * whole.y;
      if (w != crispW_ || h != crispH_) {
        if (crisp_) SDL_DestroyTexture(crisp_);
        crisp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        crispW_ = crisp_ ? w : 0;
        crispH_ = crisp_ ? h : 0;
        if (crisp_) SDL_SetTextureScaleMode(crisp_, SDL_ScaleModeLinear);
      }
      if (crisp_ && SDL_SetRenderTarget(renderer_, crisp_) == 0) {
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        shown = crisp_;
      }
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shown, nullptr, &dest);
  SDL_RenderPresent(renderer_);
  ++framesPresented_;
}

// ---- input ----------------------------------------------------------------------------------------

void WindowMachine::pump_events() {
  if (!window_) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle_event(e);
}

bool WindowMachine::wait_for_input(Clocks wait) {
  if (wait == 0) return false;
  const uint64_t ns = ns_from_clocks(wait);
  if (window_ && ns >= 1000000) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(ns / 1000000))) {
      handle_event(e);
      return true;
    }
    return false;
  }
  std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
  return false;
}

void WindowMachine::handle_event(const SDL_Event& e) {
  // Input reaches the machine at the moment it arrived, not at the last service call.
  catch_up();
  switch (e.type) {
    case SDL_QUIT:
      player_close();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          release_everything();
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEMOTION:
      mouse_event(e.motion.x, e.motion.y, input_.buttons());
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int bit = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2 : 0;
      if (!bit) break;
      const int buttons = e.type == SDL_MOUSEBUTTONDOWN ? (input_.buttons() | bit) : (input_.buttons() & ~bit);
      mouse_event(e.button.x, e.button.y, buttons);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Scancode sc = e.key.keysym.scancode;
      const bool down = e.type == SDL_KEYDOWN;
      if (down && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)) {
        // Alt+Enter: full screen and back; the Enter is the host's, not the program's.
        const uint32_t flags = SDL_GetWindowFlags(window_);
        if (!e.key.repeat) {
          SDL_SetWindowFullscreen(window_, (flags & SDL_WINDOW_FULLSCREEN) ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        keySwallowed_[key_index(pc_scan_code(sc))] = true;
        redraw_ = true;
        break;
      }
      const uint16_t key = pc_scan_code(sc);
      if (!key) break;
      if (!down && keySwallowed_[key_index(key)]) {
        keySwallowed_[key_index(key)] = false;
        break;
      }
      input_.key(key, down);
      set_next_event(input_.next_due());
      break;
    }
    default:
      break;
  }
}

void WindowMachine::mouse_event(int wx, int wy, int buttons) {
  int winW = 0, winH = 0;
  SDL_GetWindowSize(window_, &winW, &winH);
  int dx = 0, dy = 0;
  const bool onPicture = area_to_driver(letterbox(winW, winH), wx, wy, dx, dy);
  // The driver draws its own pointer on the picture; the host's shows only on the bars.
  if (onPicture == cursorShown_) {
    cursorShown_ = !onPicture;
    SDL_ShowCursor(cursorShown_ ? SDL_ENABLE : SDL_DISABLE);
  }
  input_.mouse(dx, dy, buttons);
  set_next_event(input_.next_due());
}

void WindowMachine::release_everything() {
  keySwallowed_ = {};
  input_.release_everything();
  set_next_event(input_.next_due());
}

// ---- sound ----------------------------------------------------------------------------------------

void WindowMachine::open_audio() {
  audioTried_ = true;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  // 5 ms of sound in the card's buffer; a whole number of milliseconds, as drivers that pace
  // themselves by the millisecond (SDL's disk and dummy drivers) need to keep real time.
  want.samples = 240;
  SDL_AudioSpec have{};
  std::string error;
  {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
    } else {
      audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
      if (audioDevice_ == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
      }
    }
  }
  if (audioDevice_ == 0) {
    std::fprintf(stderr, "karmu: no sound device (%s); playing silent\n", error.c_str());
    return;
  }
  audioRate_ = have.freq;
  audioBuffer_ = have.samples;
  streamStale_ = true;
  fedTo_ = pc_.now();
  SDL_PauseAudioDevice(audioDevice_, 0);
}

void WindowMachine::close_audio() {
  if (!audioDevice_) return;
  SDL_CloseAudioDevice(audioDevice_);
  audioDevice_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  stream_.reset();
}

bool WindowMachine::sounding() const {
  const auto& timeline = pc_.speaker().timeline();
  if (timeline.empty()) return false;
  const SpeakerState& last = timeline.back();
  return last.connected || pc_.now() - last.time < QUIET_AFTER;
}

void WindowMachine::feed_audio() {
  const Clocks t = pc_.now();
  if (t <= fedTo_) return;
  const auto host = HostClock::now();
  if (host - lastFeed_ < FEED_INTERVAL) return;
  lastFeed_ = host;
  if (!audioDevice_) {
    fedTo_ = t;
    pc_.speaker().forget_before(t);
    return;
  }
  const std::vector<LevelChange> changes = pc_.speaker().changes(fedTo_, t);
  const bool unchanged = changes.size() <= 1;
  const bool silent = unchanged && (changes.empty() || changes.front().level == 0);
  const size_t queuedBytes = SDL_GetQueuedAudioSize(audioDevice_);
  if (silent && !sounding() && queuedBytes == 0) {
    // A long silence: nothing to render. The stream starts afresh with the next sound.
    streamStale_ = true;
    fedTo_ = t;
    pc_.speaker().forget_before(t);
    return;
  }
  if (streamStale_ || !stream_) {
    stream_ = std::make_unique<SpeakerStream>(audioRate_, fedTo_);
    streamStale_ = false;
  }
  // The first onset of sound in this piece, for the latency figure.
  Clocks onset = NEVER;
  for (const LevelChange& c : changes) {
    stream_->add(c);
    if (lastLevel_ == 0 && c.level != 0 && onset == NEVER) onset = c.time;
    lastLevel_ = c.level;
  }
  const Clocks pieceStart = fedTo_;
  samples_.clear();
  stream_->render_until(t, samples_);
  fedTo_ = t;
  pc_.speaker().forget_before(t);
  if (samples_.empty()) return;
  bool audible = false;
  for (float& s : samples_) {
    s *= SPEAKER_GAIN;
    if (s > 1e-4f || s < -1e-4f) audible = true;
  }
  const AudioPlan plan = plan_audio(queuedBytes / sizeof(float), samples_.size(), audible, audioRate_);
  if (plan.leadSilence) {
    const std::vector<float> lead(plan.leadSilence, 0.0f);
    SDL_QueueAudio(audioDevice_, lead.data(), static_cast<uint32_t>(lead.size() * sizeof(float)));
  }
  if (plan.skip < samples_.size()) {
    SDL_QueueAudio(audioDevice_, samples_.data() + plan.skip,
                   static_cast<uint32_t>((samples_.size() - plan.skip) * sizeof(float)));
  }
  if (onset != NEVER) {
    const double index = static_cast<double>(onset - pieceStart) * audioRate_ / PIT_HZ;
    const double ahead = static_cast<double>(queuedBytes / sizeof(float) + plan.leadSilence) + index -
                         static_cast<double>(plan.skip) + audioBuffer_;
    const double ms = ms_from_clocks(host_now() > onset ? host_now() - onset : 0) + ahead * 1000.0 / audioRate_;
    worstSoundLatencyMs_ = std::max(worstSoundLatencyMs_, ms);
  }
}

}  // namespace pc
