// What falls due in virtual time, as the scheduler sees it: each source says when it next has
// something due and runs what is due. Sources come in two kinds:
// - timed: events at moments in time (the interval timer's interrupts, the host's own events);
//   a second timer channel that raises interrupts would be one more.
// - follow-up: work that follows every event and every step of time, in the order the sources
//   were added (the interrupt controller delivering its requests, the keyboard controller passing
//   on its next scan code). What such a source has due is due at once; what merely waits (a
//   request that is masked) keeps every call from passing quietly until it is done.
//
// The virtual PC's present moment is kept apart (VirtualTime), so that a device that reads it
// needs neither the scheduler nor the other devices.
#pragma once

#include <cstdint>

#include "platform/pc/clocks.h"

namespace pc {

class EventSource {
 public:
  enum class Kind : uint8_t { TIMED, FOLLOW_UP };
  // A follow-up source's bound while it has something due: at once.
  static constexpr Clocks AT_ONCE = 0;

  Kind kind() const { return kind_; }
  // The earliest moment the source has something due (NEVER: nothing; a follow-up source:
  // AT_ONCE or NEVER).
  virtual Clocks next_due() const = 0;
  // Runs what is due at `now` (a follow-up source: whatever can be done now).
  virtual void run_due(Clocks now) = 0;
  // A moment no later than next_due(), kept up to date by the source: the scheduler counts with
  // it and asks next_due() only once it has come. A follow-up source's bound is next_due().
  Clocks due_bound() const { return dueBound_; }
  // The bound is the moment itself (the scheduler need not ask next_due()).
  bool bound_is_due() const { return boundIsDue_; }
  // A follow-up source holds work not yet done, due or not (kept up to date by the source; one
  // with something due always holds work): the scheduler runs it only then, and no call passes
  // quietly meanwhile.
  bool holds_work() const { return holdsWork_; }

 protected:
  // A timed source.
  explicit EventSource(bool boundIsDue) : kind_(Kind::TIMED), boundIsDue_(boundIsDue) {}
  // A follow-up source.
  EventSource() : kind_(Kind::FOLLOW_UP), boundIsDue_(true) {}
  ~EventSource() = default;
  // The scheduler keeps the address of each source it was given, and each follow-up source the
  // address of the scheduler's flags.
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;
  // A source that moves its bound outside the scheduler's own moving on also tells the scheduler
  // (Scheduler::end_quiet_time), as every change of what falls due does.
  void set_due_bound(Clocks t) {
    dueBound_ = t;
    if (kind_ == Kind::FOLLOW_UP) set_flag(workBit_ << DUE_SHIFT, t != NEVER);
  }
  void set_holds_work(bool holds) {
    holdsWork_ = holds;
    set_flag(workBit_, holds);
  }

 private:
  friend class Scheduler;
  // A follow-up source's two flags are also kept as bits of one word of the scheduler's (its bit
  // in the low byte: holds work; shifted up by DUE_SHIFT: has something due), so that the
  // scheduler tests one word on every step instead of asking each source. Until the source is
  // added the bits go to a word of its own.
  static constexpr unsigned DUE_SHIFT = 8;
  void set_flag(uint32_t bit, bool on) { *followUpFlags_ = on ? *followUpFlags_ | bit : *followUpFlags_ & ~bit; }

  Clocks dueBound_ = NEVER;
  Kind kind_;
  bool boundIsDue_;
  bool holdsWork_ = false;
  uint32_t workBit_ = 1;
  uint32_t ownFlags_ = 0;
  uint32_t* followUpFlags_ = &ownFlags_;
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
