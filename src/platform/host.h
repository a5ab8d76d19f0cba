// What a host behind the virtual PC provides to it: how time passes while the program waits
// or polls, the input it delivers at its moments, where the picture and the console text go.
//
// The virtual PC calls these hooks from inside the program's service calls, outside interrupt
// handlers. A host reads the devices through their own accessors (pc.vga(), pc.speaker(), ...)
// and delivers input through the virtual PC's input calls; it never reaches further in. The
// defaults are those of a host in virtual time with nothing attached: waits and idle polls
// skip straight to their end, the picture and the text go nowhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/clocks.h"

namespace pc {

class VirtualPc;

class Host {
 public:
  virtual ~Host() = default;

  // Every service call of the program, after the time has moved on and due events have run
  // (only for a host that asks for them, see sees_every_call).
  virtual void service_call(VirtualPc& /*pc*/) {}
  // The program is busy-polling and nothing it can see changes before `next` (NEVER: nothing
  // is scheduled). The host lets time pass with pc.advance_to: at once, or as real time passes.
  virtual void idle(VirtualPc& pc, Clocks next);
  // The program waits (delay) until `t`.
  virtual void wait_until(VirtualPc& pc, Clocks t);
  // Mode set 13h or 03h has happened.
  virtual void video_mode(VirtualPc& /*pc*/, uint8_t /*mode*/) {}
  // Console bytes (code page 437) on standard output or standard error.
  virtual void console(const char* /*text*/, size_t /*n*/, bool /*error*/) {}
  // Events the host schedules itself: running those due at pc.now().
  virtual void run_events(VirtualPc& /*pc*/) {}

  // The earliest of the host's own events that may run now (NEVER: none); by default the moment
  // the host published.
  virtual Clocks next_event() const { return nextEvent_; }
  // A moment no later than any of the host's own events, kept up to date by the host with
  // set_next_event: the virtual PC counts with it and asks next_event() only once it has come.
  Clocks next_event_bound() const { return nextEvent_; }
  // Whether service_call is called at every service call.
  bool sees_every_call() const { return seesEveryCall_; }

 protected:
  // Both tell the virtual PC the host serves, whose next service call looks again.
  void set_next_event(Clocks t);
  void set_sees_every_call(bool sees);

 private:
  friend class VirtualPc;
  Clocks nextEvent_ = NEVER;
  bool seesEveryCall_ = true;
  VirtualPc* served_ = nullptr;  // set while a virtual PC runs on this host
};

}  // namespace pc
