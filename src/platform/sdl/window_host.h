// The virtual PC for players: a window, the speaker on the sound card, mouse and keyboard, in real
// time. A lost display (its connection, the window destroyed from outside) is taken as the
// player's request to close: the program ends the way its quit does.
//
// The virtual PC runs exactly as on the headless host (service calls cost their clocks, a wait
// ends at its end, an idle poll moves on to the next event), paced to real time: before time moves
// on to a moment, the thread sleeps until the host's clock has reached it, or until the player
// does something; where the program lags behind (a slow stretch, a fast timer handler), time moves
// on at once until it has caught up. Input is placed at the virtual moment that answers to the
// host's present (no earlier than just after the present virtual moment, no later than the moment
// waited for) and delivered by the scheduler, as the headless host delivers its timeline: the
// same input at the same virtual moments gives the same run on both hosts.
//
// Nothing of the window or the sound card is touched before the program's first mode set 13h;
// returning to text mode closes the window. The parts: the picture (VideoOut), the sound
// (AudioOut), the window's events (WindowEvents), requests to close from outside (CloseSignals).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/demo/demo_replay.h"
#include "platform/port/exit_statuses.h"
#include "platform/realtime/control_input.h"
#include "platform/realtime/host_input.h"
#include "platform/realtime/input_queue.h"
#include "platform/realtime/pacer.h"
#include "platform/sdl/audio_out.h"
#include "platform/sdl/close_signals.h"
#include "platform/sdl/title_notice.h"
#include "platform/sdl/video_out.h"
#include "platform/sdl/window_events.h"
#include "platform/virtual_pc.h"

namespace pc {

// A file's name by the time of day, as F12's screenshots and F11's videos are named: "karmu-" and
// the date and time.
std::string time_of_day_name();
// `name` with `extension` in `folder`, or, where that is taken, the first of name-2, name-3...
std::filesystem::path unused_file_name(const std::filesystem::path& folder, const std::string& name,
                                       const std::string& extension);

class WindowHost : public Host {
 public:
  WindowHost();
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  VirtualPc& pc() { return pc_; }
  // Runs the program; a run whose display was lost ends with a line on standard error saying so.
  int run_program(int (*entry)(int, char**), const std::vector<std::string>& args);

  // Ctrl+C, SIGTERM and SIGHUP ask the running program to close, as the window's close button
  // does; a second request ends the process (once a file being written is finished).
  static void install_signal_handlers() { CloseSignals::install(); }

  // How the player asked for the window and the sound (the port's options). Set before the run.
  struct Settings {
    bool fullscreen = false;
    int scale = 0;   // window of scale x (320 x 240); 0: the default size (960 x 720)
    int volume = 100;  // percent of the full sound; F9 and F10 change it
    bool mute = false;  // no sound device is opened until F8 (or F9, F10) asks for sound
    std::filesystem::path screenshotFolder;  // where F12 saves the screen; empty: the working folder
    bool screenshot4x3 = false;  // F12 also saves a copy at 4:3, as large as the window shows it
    bool capture = false;  // F11 marks parts of the run to be filmed (the caller keeps it as a demo)
  };
  void set_settings(const Settings& settings);
  const Settings& settings() const { return settings_; }
  // Where F12's screenshots and F11's videos go.
  std::filesystem::path screenshot_folder() const;

  bool window_open() const { return video_.is_open(); }
  bool window_fullscreen() const { return video_.fullscreen(); }
  bool audio_open() const { return audio_.is_open(); }
  int audio_rate() const { return audio_.rate(); }
  // The sound device is paused for a silence.
  bool audio_paused() const { return audio_.paused(); }
  // Figures for tests and measurements.
  uint64_t frames_presented() const { return video_.frames_presented(); }
  double worst_sound_latency_ms() const { return audio_.worst_latency_ms(); }
  // Host time from the first mode set 13h to the window showing its first picture (-1: not yet).
  double window_up_ms() const { return windowUpMs_; }
  // The machine's controls, for the keys and pads that press them and the presses beside them
  // (ControlInput); `panelListening` tells whether the panel waits for a press.
  void set_controls(ControlMap controls, std::function<bool()> panelListening) {
    controls_.set_controls(std::move(controls), std::move(panelListening));
  }
  // Every input delivered to the virtual PC is also added to `log` (null: none).
  void log_input(std::vector<InputQueue::Delivery>* log) { input_.log_deliveries(log); }
  // Plays a demo (null: none) in the run to come: its input instead of the player's mouse and
  // keys, in the steps it was recorded in; the start time and the call cost are the demo's, set
  // by the caller. A request to close still ends the run.
  void play_back(DemoReplay* replay);
  // The parts of the last run the player marked with F11 (a part still open at the end ends there).
  struct CapturedPart {
    Clocks from = 0, to = 0;
    std::string name;  // the video's name without its extension: the time of day it began
  };
  const std::vector<CapturedPart>& captured_parts() const { return captured_; }
  // The player asked to close (the window, a signal, a lost display) during the last run.
  bool closed_by_player() const { return closedByPlayer_; }

  // ---- the host's side ----
  void service_call(VirtualPc& pc) override;
  void idle(VirtualPc& pc, Clocks next) override;
  void wait_until(VirtualPc& pc, Clocks t) override;
  void video_mode(VirtualPc& pc, uint8_t mode) override;
  void console(const char* text, size_t n, bool error) override;
  Clocks next_event() const override;
  void run_events(VirtualPc& pc) override;

 private:
  using HostClock = std::chrono::steady_clock;

  void begin_hook();
  // The earliest moment of the player's input and the demo's, for the virtual PC.
  void publish_next_event();
  // Lets virtual time pass to `t`: an idle poll (`untilInput`) or a wait.
  void pass_time(Clocks t, bool untilInput);
  // Moves virtual time on to `target` as real time reaches it. An idle poll (`untilInput`) ends
  // early at input that arrives meanwhile, for the program to see; a wait goes on through it.
  void pace_to(Clocks target, bool untilInput);
  // Input that arrives now is placed at the host's present, within (now, latest].
  Clocks input_arrival() const;
  // `moment`: whether the program is in the middle of running or waits meanwhile.
  void service_io(VideoOut::Moment moment);
  void check_signals();
  // The player asked to close (the window's button, the display lost).
  void player_close();
  // After a second request to close: the end of the process, unless a file is being written.
  void end_if_forced();
  // The display was lost: the player's close request, once.
  void check_display();
  // F12: the screen as a PNG picture in the screenshot folder, named by the time of day.
  void screenshot();
  // F11: starts a part of the run to be filmed, or ends the one begun; the title tells.
  void capture();
  // F8 mutes the sound and brings it back, F9 and F10 make it quieter and louder (and bring it
  // back); the title tells.
  void sound_key(SoundKey key);
  // The sound card's gain, from the volume and the mute.
  void apply_volume();
  // A close request the program has not yet been told of.
  bool close_pending() const;
  // Host clocks to sleep at most before looking after the sound and the picture, in a wait or an
  // idle poll (`idlePoll`).
  Clocks sleep_limit(Clocks wait, bool idlePoll);
  // Sleeps up to `wait` clocks of host time, waking at once on input.
  void sleep_for_input(Clocks wait);

  bool running_ = false;
  Pacer pacer_;
  Clocks lastNow_ = 0;
  Clocks latest_ = 0;  // the moment being waited for, the latest at which input is placed
  bool inHook_ = false;
  bool closeDelivered_ = false;
  bool displayLost_ = false;
  bool closedByPlayer_ = false;
  bool writingWhenForced_ = false;
  Clocks lastIo_ = 0;  // when the host's side was last looked after, in virtual time
  HostClock::time_point lastPump_{};
  double windowUpMs_ = -1;
  std::vector<CapturedPart> captured_;
  bool capturing_ = false;
  int volume_ = 100;
  bool muted_ = false;
  TitleNotice title_;

  Settings settings_;
  VirtualPc pc_{*this};
  InputQueue input_{pc_};
  HostInput hostInput_{input_};
  ControlInput controls_{input_};
  VideoOut video_;
  AudioOut audio_;
  WindowEvents events_{video_, controls_, {[this] { return input_arrival(); }, [this] { player_close(); }, [this] { screenshot(); }, [this] { capture(); },
                       [this](SoundKey key) { sound_key(key); }}};
};

}  // namespace pc
