// Virtual time paced to real time, for the hosts that run in real time.
//
// The virtual PC keeps its own time exactly as on the headless host: service calls cost their
// clocks, a wait ends at its end, an idle poll moves on to the next event. A real-time host never
// lets that time run ahead of the host's clock: before moving on to a moment it sleeps until the
// moment has come (or until the player does something). When the program has fallen behind (a
// slow stretch), time moves on at once until it has caught up. So the same input at the same
// virtual moments gives the same run on every machine, and a recorded run replays exactly.
//
// Virtual time passes at the host clock's pace, or at another pace set from now on (the page
// follows its audio clock with it, AudioPace); a change of pace never moves virtual time.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/pc/clocks.h"

namespace pc {

// Timer clocks in a span of host time, and back (rounded down).
Clocks clocks_from_ns(uint64_t ns);
uint64_t ns_from_clocks(Clocks c);

class Pacer {
 public:
  using HostClock = std::chrono::steady_clock;
  using Now = HostClock::time_point (*)();
  // `now`: the host's clock (another in tests).
  explicit Pacer(Now now = HostClock::now) : now_(now) {}
  // Behind the host's clock by more than this (a suspended host, a debugger), virtual time is not
  // run through at full speed: the host's clock is laid onto the present virtual time afresh.
  static constexpr Clocks LONGEST_LAG = 2 * static_cast<Clocks>(PIT_HZ);

  // Lays the host's clock onto virtual time `now` (a new run, or after a long pause).
  void start(Clocks now);
  bool started() const { return started_; }
  // The host's present moment in virtual time.
  Clocks host_now() const { return at(now_()); }
  // Host moment `t` in virtual time, at the present pace (never before 0).
  Clocks at(HostClock::time_point t) const;
  HostClock::time_point now() const { return now_(); }
  // From now on, virtual time passes `pace` seconds in a second of the host's (more than 0; 1:
  // the host's pace, as at first). The present moment stays where it is.
  void set_pace(double pace);
  double pace() const { return pace_; }
  // Host time still to pass before virtual moment `t` is due (0: it is due or past).
  Clocks wait_before(Clocks t) const;
  // Called before moving on to `t`: when the program lags more than LONGEST_LAG behind, the
  // host's clock is laid onto `now` again (true then).
  bool limit_lag(Clocks now);

 private:
  Now now_;
  double pace_ = 1;
  bool started_ = false;
  HostClock::time_point epoch_{};
  Clocks base_ = 0;
};

}  // namespace pc
