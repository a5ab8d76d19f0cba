// The virtual PC for players: a window, the speaker on the sound card, mouse and keyboard, in real
// time.
//
// Real time drives the clock: host time (a steady clock) maps one to one onto timer clocks, and
// every service call catches the machine up to it, so that interrupts run with their exact virtual
// time stamps however late the host gets to them. When the program busy-polls or waits, the
// thread sleeps until the next event or until the player does something.
//
// Nothing of the window or the sound card is touched before the program's first mode set 13h;
// returning to text mode closes the window.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/virtual_pc.h"
#include "platform/realtime/input_queue.h"
#include "platform/sdl/crisp_scaler.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace pc {

class SpeakerStream;

class WindowMachine : public Host {
 public:
  // Status of a run that could not open its window.
  static constexpr int STATUS_NO_DISPLAY = 3;
  // Status of the process when the player asks a second time to close.
  static constexpr int STATUS_FORCED_CLOSE = 130;

  WindowMachine();
  ~WindowMachine() override;
  WindowMachine(const WindowMachine&) = delete;
  WindowMachine& operator=(const WindowMachine&) = delete;

  VirtualPc& pc() { return pc_; }
  int run_program(int (*entry)(int, char**), const std::vector<std::string>& args) {
    return pc_.run_program(entry, args);
  }

  // Ctrl+C and SIGTERM ask the running program to close, as the window's close button does; a
  // second request ends the process at once.
  static void install_signal_handlers();

  // How the player asked for the window and the sound (the port's options). Set before the run.
  struct Settings {
    bool fullscreen = false;
    int scale = 0;   // window of scale x (320 x 240); 0: the default size (960 x 720)
    bool mute = false;
    std::filesystem::path screenshotFolder;  // where F12 saves the screen; empty: nowhere
  };
  void set_settings(const Settings& settings) { settings_ = settings; }
  const Settings& settings() const { return settings_; }

  bool window_open() const { return window_ != nullptr; }
  bool audio_open() const { return audioDevice_ != 0; }
  int audio_rate() const { return audioRate_; }
  // Figures for tests and measurements.
  uint64_t frames_presented() const { return framesPresented_; }
  // Longest time, over the run, from the speaker starting to sound to that sound leaving for the
  // card's own buffer, plus that buffer (an estimate of what the player hears), in milliseconds.
  double worst_sound_latency_ms() const { return worstSoundLatencyMs_; }

  // ---- the host's side ----
  void service_call(VirtualPc& pc) override;
  void idle(VirtualPc& pc, Clocks next) override;
  void wait_until(VirtualPc& pc, Clocks t) override;
  void video_mode(VirtualPc& pc, uint8_t mode) override;
  void console(const char* text, size_t n, bool error) override;
  void run_events(VirtualPc& pc) override;

 private:
  using HostClock = std::chrono::steady_clock;

  void begin_hook();
  Clocks host_now() const;
  void catch_up();
  void service_io();
  void check_signals();
  void player_close();
  // A close request the program has not yet been told of.
  bool close_pending() const;

  bool open_window();
  void close_window();
  void open_audio();
  void close_audio();

  void pump_events();
  void handle_event(const SDL_Event& e);
  void mouse_event(int wx, int wy, int buttons);
  void release_everything();
  // Sleeps up to `wait` clocks of host time, waking at once on input. True when input arrived.
  bool wait_for_input(Clocks wait);

  bool sounding() const;
  void feed_audio();
  bool display_changed() const;
  // Clocks until a changed picture may be shown (0: now), or UINT64_MAX when nothing changed.
  Clocks frame_wait() const;
  void present_if_due();
  void draw_frame();

  // Host time.
  bool running_ = false;
  HostClock::time_point epoch_{};
  Clocks base_ = 0;
  Clocks lastNow_ = 0;
  bool inHook_ = false;
  bool closeDelivered_ = false;
  HostClock::time_point lastIo_{};

  // Window.
  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;   // 320 x 200
  SDL_Texture* crisp_ = nullptr;    // whole-pixel enlargement (on the card)
  int crispW_ = 0, crispH_ = 0;
  // Without a graphics card the enlargement is done here, into a texture of the final size.
  bool cpuScale_ = false;
  CrispScaler scaler_;
  SDL_Texture* final_ = nullptr;
  std::vector<uint32_t> frame_;     // the picture through the DAC, 320 x 200
  int maxTextureW_ = 0, maxTextureH_ = 0;
  bool redraw_ = true;
  bool cursorShown_ = true;
  std::vector<uint8_t> shown_;      // the frame buffer as last shown
  uint64_t shownGeneration_ = 0;
  HostClock::time_point lastPresent_{};
  uint64_t framesPresented_ = 0;

  // Input.
  std::array<bool, 256> keySwallowed_{};  // keys whose release belongs to the window (Alt+Enter)

  // Sound.
  bool audioTried_ = false;
  uint32_t audioDevice_ = 0;
  int audioRate_ = 0;
  int audioBuffer_ = 0;  // samples in the card's buffer
  int8_t lastLevel_ = 0;
  double worstSoundLatencyMs_ = 0;
  std::unique_ptr<SpeakerStream> stream_;
  bool streamStale_ = true;
  Clocks fedTo_ = 0;
  HostClock::time_point lastFeed_{};
  std::vector<float> samples_;

  Settings settings_;
  VirtualPc pc_{*this};
  InputQueue input_{pc_};
};

}  // namespace pc
