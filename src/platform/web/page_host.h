// The virtual PC in a web page: the picture in a canvas, the speaker through Web Audio, the mouse
// and the keyboard from the page, in real time.
//
// The program runs its whole life inside one call from the page (play). Its virtual time is kept
// exactly as on the headless host: service calls cost their clocks, a wait ends at its end, an
// idle poll moves on to the next event. It is paced to the page's clock (to its audio clock while
// the sound runs, AudioPace): before moving on to a moment the host sleeps, giving the browser
// its turn, until real time has reached it or the player does something; input is delivered at
// the virtual moment of the present real time, never before the present virtual time nor after
// the moment waited for. Behind real time, virtual time
// moves on at once until it has caught up. Moments less than SHORTEST_SLEEP ahead are moved on to
// at once, as the browser's timers wake no finer.
//
// A changed picture goes to the canvas at most 70 times a second (ten while the program is behind
// real time), drawn on the page's next animation frame. The files the program writes are kept by
// the page once it has closed them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/demo/demo_replay.h"
#include "platform/realtime/control_input.h"
#include "platform/realtime/host_input.h"
#include "platform/realtime/input_queue.h"
#include "platform/realtime/pacer.h"
#include "platform/virtual_pc.h"
#include "platform/web/page_audio.h"
#include "platform/web/page_layout.h"
#include "platform/web/page_video.h"

struct EmscriptenMouseEvent;
struct EmscriptenKeyboardEvent;
struct EmscriptenTouchEvent;
struct EmscriptenFocusEvent;
struct EmscriptenUiEvent;
struct EmscriptenFullscreenChangeEvent;

namespace pc {

class PageHost : public Host {
 public:
  static constexpr Clocks SHORTEST_SLEEP = clocks_from_ms(2);
  static constexpr Clocks LONGEST_SLEEP = clocks_from_ms(100);
  // Status of a play asked for while a program runs.
  static constexpr int STATUS_BUSY = -1;

  PageHost();
  ~PageHost() override;
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  VirtualPc& pc() { return pc_; }
  // Runs the program to its end; returns its exit status.
  int play(int (*entry)(int, char**), const std::vector<std::string>& args);
  bool playing() const { return playing_; }
  // Plays a demo (null: none) in the run to come: its input instead of the page's mouse and keys,
  // in the steps it was recorded in; the start time and the call cost are the demo's, set by the
  // caller.
  void play_back(DemoReplay* replay);
  // The machine's controls, for the keys and pads that press them and the presses and taps beside
  // them (ControlInput); `panelListening` tells whether the panel waits for a press.
  void set_controls(ControlMap controls, std::function<bool()> panelListening) {
    controls_.set_controls(std::move(controls), std::move(panelListening));
  }
  // One reading of the page's game pads (gamepad.js): the stick, each -1..1, and the buttons as
  // PadButton bits.
  void pad(double stickX, double stickY, uint32_t buttons);
  // The host's figures for tests and measurements, as a JSON object.
  std::string figures() const;
  // The player's input the program has not had yet: noted from the page's events but not taken,
  // or waiting in the input queue (a release held until the program has seen the press).
  size_t input_waiting() const;

  // ---- the host's side ----
  void service_call(VirtualPc& pc) override;
  void idle(VirtualPc& pc, Clocks next) override;
  void wait_until(VirtualPc& pc, Clocks t) override;
  void video_mode(VirtualPc& pc, uint8_t mode) override;
  void console(const char* text, size_t n, bool error) override;
  Clocks next_event() const override;
  void run_events(VirtualPc&) override;

 private:
  // What the page's event handlers note for the host.
  struct PageEvent {
    enum Kind : uint8_t { MOUSE, KEY_DOWN, KEY_UP, LOST_FOCUS, RESIZED, PAD };
    Kind kind;
    int x = 0, y = 0, buttons = 0;
    uint16_t key = 0;
    bool shortcut = false;        // KEY_DOWN, KEY_UP: with Ctrl, Alt or Meta
    bool touch = false;           // MOUSE: a finger's (a tap)
    double stickX = 0, stickY = 0;  // PAD, with `buttons`
    double at = 0;                // PAD: the page's clock, ms
  };
  static int on_mouse(int type, const ::EmscriptenMouseEvent* e, void* self);
  static int on_key(int type, const ::EmscriptenKeyboardEvent* e, void* self);
  static int on_touch(int type, const ::EmscriptenTouchEvent* e, void* self);
  static int on_focus(int type, const ::EmscriptenFocusEvent* e, void* self);
  static int on_resize(int type, const ::EmscriptenUiEvent* e, void* self);
  static int on_fullscreen(int type, const ::EmscriptenFullscreenChangeEvent* e, void* self);
  void note(const PageEvent& e);
  // The earliest moment of the page's input and the demo's, for the virtual PC.
  void publish_next_event();

  // Lets virtual time pass up to `until`, paced to real time; an idle poll ends early on input.
  void pass_time(Clocks until, bool idle);
  // Hands the page's input to the virtual PC (at the present virtual time); true when there was some.
  bool take_input();
  void place_canvas();
  // Frames, sound and files, as far as they are due; returns how long the host may sleep.
  Clocks look_after_page();
  Clocks feed_audio();
  void keep_files_if_written();
  void sleep(Clocks wait);
  void note_lead();
  // The pacer's lag limit; the audio clock's relation starts over where it lays the clock on.
  void limit_lag();

  bool playing_ = false;
  Pacer pacer_;
  Pacer::HostClock::time_point lastTurn_{};  // when the page last had its turn
  Clocks hostSeen_ = 0;  // the host's present in virtual time, as last read in a wait
  unsigned callsSinceClock_ = 0;

  // Input.
  std::vector<PageEvent> inbox_;
  PageArea area_;
  int buttons_ = 0;
  long finger_ = -1;         // the touch that is the left button (-1: none)
  double padReadAt_ = -1;    // the page's clock (ms) at the pad's last reading taken

  PageVideo video_;
  PageAudio audio_;

  // Files.
  bool filesWritten_ = false;

  // Figures.
  uint64_t sleeps_ = 0;
  double worstLeadMs_ = 0;  // virtual time ahead of real time


  VirtualPc pc_{*this};
  InputQueue input_{pc_};
  HostInput hostInput_{input_};
  ControlInput controls_{input_};
};

}  // namespace pc
