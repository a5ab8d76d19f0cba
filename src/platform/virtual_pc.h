// The virtual PC: its devices, the routing of ports and software interrupts to them, and the run
// of a program on them.
//
// The services of pc.h act on the virtual PC constructed last and still alive (current()). Each
// service call passes one guard (enter): the call's time passes, due events run, the host looks
// after its side, and a close request is thrown to the program. A backend (the headless host,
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

  static VirtualPc& current() {
    if (!current_) no_virtual_pc();
    return *current_;
  }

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
  // Kinds of service call: a poll of the program's (see PollKind), or any other call.
  enum class Call : uint8_t {
    OTHER = 0,
    POLL_CLOCK = pc::POLL_CLOCK,
    POLL_KEYBOARD = pc::POLL_KEYBOARD,
    POLL_MOUSE = pc::POLL_MOUSE,
    POLL_PORT60 = pc::POLL_PORT60,
    POLL_IDLE = pc::POLL_IDLE,
  };
  // The guard of every service call; returns the virtual PC it acts on.
  static VirtualPc& enter(Call kind = Call::OTHER) {
    VirtualPc& pc = current();
    if (kind == Call::OTHER) {
      pc.service_point();
      pc.scheduler_.count_other_call();
    } else {
      pc.poll_point(static_cast<PollKind>(kind));
    }
    return pc;
  }
  // A port access, routed by the table; an access to the timer, the interrupt controller or the
  // keyboard may change what falls due when, and its route says so.
  void port_out(uint16_t port, uint8_t value) {
    if (port >= PORT_COUNT) return;
    const Route& route = ports_[port];
    if (route.reach == Reach::VGA) {
      vga_.Vga::port_out(port, value);  // changes nothing that falls due
      return;
    }
    if (route.reach == Reach::NONE) return;
    route.device->port_out(port, value);
    if (route.changesTiming) scheduler_.end_quiet_time();
  }
  uint8_t port_in(uint16_t port) {
    if (port >= PORT_COUNT || !ports_[port].device) return 0xFF;
    const Route& route = ports_[port];
    const uint8_t value = route.device->port_in(port);
    if (route.changesTiming) scheduler_.end_quiet_time();
    return value;
  }
  void software_interrupt(uint8_t n, const Regs& in, Regs& out, const void* esdx);
  // delay(ms): delay(0) is the short pause of one call's time.
  void wait(uint16_t ms) {
    if (ms == 0) {
      scheduler_.charge_call();
      return;
    }
    host_.wait_until(*this, now() + clocks_from_ms(ms));
  }
  void console(const char* text, size_t n, bool error);

 private:
  // Every service call: its time passes and what has fallen due runs; the host looks after its
  // side; a close request is thrown to the program.
  void service_point() {
    scheduler_.charge_call();
    // Most calls: nothing is due and nobody needs to hear of the call.
    if (scheduler_.nothing_due() || pic_.in_interrupt()) return;
    own_step();
    if (closeRequested_ && !closeThrown_) throw_close_request();
  }
  void poll_point(PollKind kind) {
    service_point();
    if (pic_.in_interrupt()) return;
    if (scheduler_.count_poll(kind)) host_.idle(*this, scheduler_.next_event_time());
  }
  // The call's own step when there may be anything to do in it: what has fallen due runs, the
  // host looks after its side (at_service_call() is true meanwhile).
  void own_step();
  void throw_close_request();
  // Every call takes its step while the host sees every call or a close request waits to be
  // thrown; the host says when its side changes.
  void update_step_every_call() {
    scheduler_.step_every_call(host_.sees_every_call() || (closeRequested_ && !closeThrown_));
  }
  friend class Host;
  [[noreturn]] static void no_virtual_pc();
  // What answers a port, how it is reached, and whether an access may change what falls due
  // when. The VGA's ports, the DAC's the busiest of all, are written without a virtual call (its
  // port_out is in its header and compiled into port_out here) and change no timing.
  enum class Reach : uint8_t { NONE, DEVICE, VGA };
  struct Route {
    PortDevice* device = nullptr;
    Reach reach = Reach::NONE;
    bool changesTiming = false;
  };
  enum class Timing : uint8_t { UNCHANGED, MAY_CHANGE };
  void route(uint16_t first, uint16_t last, PortDevice& device, Timing timing);
  // Ports of the VGA's, reached directly; they change nothing that falls due.
  void route_to_vga(uint16_t first, uint16_t last);
  // The host's own events, as a source of the scheduler's.
  class HostEvents : public EventSource {
   public:
    HostEvents(Host& host, VirtualPc& pc) : EventSource(false), host_(host), pc_(pc) { moved(); }
    Clocks next_due() const override { return host_.next_event(); }
    void run_due(Clocks) override { host_.run_events(pc_); }
    // The host published a new moment.
    void moved() { set_due_bound(host_.next_event_bound()); }

   private:
    Host& host_;
    VirtualPc& pc_;
  };
  void observe(const Input& input) {
    if (inputObserver_) inputObserver_(input);
  }
  void receive_scancode(uint8_t code);
  static void bios_timer_interrupt();
  static void bios_keyboard_interrupt();

  Host& host_;
  Pic pic_;
  Keyboard keyboard_{pic_};
  Scheduler scheduler_;
  Pit pit_{scheduler_.time(), pic_};
  Speaker speaker_{scheduler_.time(), pit_};
  HostEvents hostEvents_{host_, *this};
  Vga vga_;
  MouseDriver mouse_{vga_};
  Heap heap_;
  DosFiles files_;
  Runtime runtime_;
  Trace trace_;
  std::array<Route, PORT_COUNT> ports_{};
  std::array<InterruptService*, 256> services_{};
  bool closeRequested_ = false;
  bool closeThrown_ = false;
  bool atServiceCall_ = false;
  std::function<void(const Input&)> inputObserver_;
  VirtualPc* previous_ = nullptr;
  static inline VirtualPc* current_ = nullptr;
};

}  // namespace pc
