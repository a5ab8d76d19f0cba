// What falls due in virtual time, as the scheduler sees it: each source says when it next has
// something due and runs what is due. The interval timer and the host's own events (input at
// given moments) are sources; a new one (a second timer channel that raises interrupts) is one
// more source.
//
// The virtual PC's present moment is kept apart (VirtualTime), so that a device that reads it
// needs neither the scheduler nor the other devices.
#pragma once

#include "platform/pc/clocks.h"

namespace pc {

class EventSource {
 public:
  // The earliest moment the source has something due (NEVER: nothing).
  virtual Clocks next_due() const = 0;
  // Runs what is due at `now`.
  virtual void run_due(Clocks now) = 0;
  // A moment no later than next_due(), kept up to date by the source: the scheduler counts with
  // it and asks next_due() only once it has come.
  Clocks due_bound() const { return dueBound_; }
  // The bound is the moment itself (the scheduler need not ask next_due()).
  bool bound_is_due() const { return boundIsDue_; }

 protected:
  explicit EventSource(bool boundIsDue) : boundIsDue_(boundIsDue) {}
  ~EventSource() = default;
  // A source that moves its bound outside the scheduler's own moving on also tells the scheduler
  // (Scheduler::end_quiet_time), as every change of what falls due does.
  void set_due_bound(Clocks t) { dueBound_ = t; }

 private:
  Clocks dueBound_ = NEVER;
  bool boundIsDue_;
};

// The present moment in virtual time: the devices read it, the scheduler moves it on.
class VirtualTime {
 public:
  Clocks now() const { return now_; }

 private:
  friend class Scheduler;
  Clocks now_ = 0;
};

}  // namespace pc
