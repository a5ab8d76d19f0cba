// The virtual PC: its devices, the routing of ports and software interrupts to them, and the run
// of a program on them.
//
// The services of pc.h act on the virtual PC constructed last and still alive (current()). Each
// service call passes one guard (enter): the call's time passes, due events run, the host looks
// after its side, and a close request is thrown to the program. A backend (the headless machine,
// the window, the page) is a Host; it reads the devices through their accessors.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/pc/dos_files.h"
#include "platform/pc/heap.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"
#include "platform/pc/runtime.h"
#include "platform/pc/scheduler.h"
#include "platform/pc/speaker.h"
#include "platform/pc/trace.h"
#include "platform/pc/vga.h"

namespace pc {

class VirtualPc {
 public:
  explicit VirtualPc(Host& host);
  VirtualPc();  // with no host: virtual time, nothing shown
  ~VirtualPc();
  VirtualPc(const VirtualPc&) = delete;
  VirtualPc& operator=(const VirtualPc&) = delete;

  static VirtualPc& current();

  // ---- running a program ----
  // Starts the program's entry as DOS starts a program (argv[0] is "KARMU.EXE") and returns its
  // exit status. Blocks still held and files still open at the end are given back.
  int run_program(int (*entry)(int, char**), const std::vector<std::string>& args);
  // The power-on state, as before every run_program. Tests that call game code directly may use
  // the virtual PC as it is after construction.
  void reset();

  // ---- the devices ----
  Scheduler& scheduler() { return scheduler_; }
  Pit& pit() { return pit_; }
  Speaker& speaker() { return speaker_; }
  Pic& pic() { return pic_; }
  Keyboard& keyboard() { return keyboard_; }
  Vga& vga() { return vga_; }
  MouseDriver& mouse() { return mouse_; }
  Heap& heap() { return heap_; }
  DosFiles& files() { return files_; }
  Runtime& runtime() { return runtime_; }
  Trace& trace() { return trace_; }
  const Scheduler& scheduler() const { return scheduler_; }
  const Pit& pit() const { return pit_; }
  const Speaker& speaker() const { return speaker_; }
  const Pic& pic() const { return pic_; }
  const Keyboard& keyboard() const { return keyboard_; }
  const Vga& vga() const { return vga_; }
  const MouseDriver& mouse() const { return mouse_; }
  const Heap& heap() const { return heap_; }
  const DosFiles& files() const { return files_; }
  const Runtime& runtime() const { return runtime_; }
  const Trace& trace() const { return trace_; }

  // ---- time ----
  Clocks now() const { return scheduler_.now(); }
  void advance_to(Clocks t) { scheduler_.advance_to(t); }
  Clocks next_event_time() const { return scheduler_.next_event_time(); }

  // ---- input, as the hardware delivers it (at the current time) ----
  // Mouse position in driver coordinates (x 0..639, y 0..199) and buttons (bit 0 left, bit 1 right).
  void input_mouse(int x, int y, int buttons);
  // A scan code of set 1 (make, or break with bit 7), through the keyboard controller.
  void input_scancode(uint8_t code);
  // Press and release of a key given as a scan code (an extended key as 0xE0nn).
  void input_key_press(uint16_t key);
  void input_key_release(uint16_t key);
  // The player asks the program to end: the next service call outside an interrupt throws
  // CloseRequest. Returns true when this is the second request (the caller ends at once).
  bool request_close();
  bool close_requested() const { return closeRequested_; }

  // ---- watching the input (a demo recorder) ----
  // One input call, as a host made it.
  struct Input {
    enum Kind : uint8_t { MOUSE, KEY_PRESS, KEY_RELEASE, SCANCODE, CLOSE };
    Kind kind;
    int x = 0, y = 0, buttons = 0;  // MOUSE
    uint16_t key = 0;               // KEY_PRESS, KEY_RELEASE: the key; SCANCODE: the byte
  };
  // Called with every input call, at now() and before the input takes effect. An empty function
  // (the default) watches nothing.
  void set_input_observer(std::function<void(const Input&)> observer) { inputObserver_ = std::move(observer); }
  // True while a service call's own step runs (its time passing, what falls due in it, the host's
  // service_call); false while a host lets time pass in an idle poll or a wait, and outside calls.
  bool at_service_call() const { return atServiceCall_; }

  // ---- the program's side (pc.cpp) ----
  enum class Call : uint8_t { OTHER, POLL_CLOCK, POLL_KEYBOARD, POLL_MOUSE, POLL_PORT60, POLL_IDLE };
  // The guard of every service call; returns the virtual PC it acts on.
  static VirtualPc& enter(Call kind = Call::OTHER);
  void port_out(uint16_t port, uint8_t value);
  uint8_t port_in(uint16_t port);
  void software_interrupt(uint8_t n, const Regs& in, Regs& out, const void* esdx);
  void wait(uint16_t ms);
  void console(const char* text, size_t n, bool error);

 private:
  // The host's events as the scheduler sees them.
  class HostEvents : public EventSource {
   public:
    explicit HostEvents(VirtualPc& pc) : pc_(pc) {}
    Clocks next_event() const override { return pc_.host_.next_event(); }
    void run_due_events() override { pc_.host_.run_events(pc_); }

   private:
    VirtualPc& pc_;
  };

  void service_point();
  void poll_point(PollKind kind);
  void route(uint16_t first, uint16_t last, PortDevice& device);
  void observe(const Input& input) {
    if (inputObserver_) inputObserver_(input);
  }
  void receive_scancode(uint8_t code);
  static void bios_timer_interrupt();
  static void bios_keyboard_interrupt();

  Host& host_;
  HostEvents hostEvents_{*this};
  Pic pic_;
  Keyboard keyboard_{pic_};
  Scheduler scheduler_{pit_, pic_, keyboard_};
  Pit pit_{scheduler_, pic_};
  Speaker speaker_{scheduler_, pit_};
  Vga vga_;
  MouseDriver mouse_{vga_};
  Heap heap_;
  DosFiles files_;
  Runtime runtime_;
  Trace trace_;
  std::array<PortDevice*, PORT_COUNT> ports_{};
  std::array<InterruptService*, 256> services_{};
  bool closeRequested_ = false;
  bool closeThrown_ = false;
  bool atServiceCall_ = false;
  std::function<void(const Input&)> inputObserver_;
  VirtualPc* previous_ = nullptr;
};

}  // namespace pc
