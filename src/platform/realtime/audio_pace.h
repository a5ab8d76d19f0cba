// Virtual time paced to a sound device's own clock, for a host whose device keeps time apart
// from the host's clock (the page: a browser's audio clock runs slower than real time on a busy
// machine, and what it lost would pile up in the sound player's queue, as delay, until cut).
//
// One relation holds between virtual time and the audio clock while the clock runs: from its
// first reading on, a second of the audio clock is a second of virtual time. The pacer is given
// the audio clock's pace, measured against the host's clock over about SPAN, corrected by the
// distance of virtual time from that relation, made up in about CORRECTION_SECONDS (by at most
// MOST_CORRECTION of the pace). So the sound the program makes in virtual time is sent as fast
// as the device plays it, and the player's queue keeps its length; the player's own slow change
// of speed is left with the jitter. Where the audio clock runs far from real time (a pace
// outside SLOWEST..FASTEST) or stands still (no clock, or resting), the host's clock paces
// virtual time again. Every change goes through the pacer's pace: virtual time never jumps.
#pragma once

#include <array>
#include <cstdint>

#include "platform/realtime/pacer.h"

namespace pc {

class AudioPace {
 public:
  using HostClock = Pacer::HostClock;
  static constexpr double SLOWEST = 0.5;
  static constexpr double FASTEST = 2.0;
  static constexpr HostClock::duration SPAN = std::chrono::seconds(1);
  // The pace is not trusted from readings less than this far apart.
  static constexpr HostClock::duration FIRST_SPAN = std::chrono::milliseconds(200);
  static constexpr double CORRECTION_SECONDS = 0.25;
  static constexpr double MOST_CORRECTION = 0.25;
  // A reading this far from the host's present is not one of the running clock.
  static constexpr HostClock::duration FARTHEST_READING = std::chrono::seconds(1);

  // A reading of the running audio clock: it stood at `audioSeconds` at host moment `t`. A
  // reading the clock has not moved on from since the last is left out.
  void observe(Pacer& pacer, HostClock::time_point t, double audioSeconds);
  // The audio clock stands still or is gone: the host's clock paces virtual time (at once).
  void stop(Pacer& pacer);
  // The pacer's clock was laid onto virtual time afresh: the relation starts again at the next
  // reading, from where virtual time is then.
  void start_over() { anchored_ = false; }

  // Virtual time follows the audio clock.
  bool following() const { return following_; }
  // The audio clock's pace against the host's, as last measured (0: not measured).
  double clock_pace() const { return clockPace_; }
  // How far virtual time was ahead of its relation to the audio clock (negative: behind), at the
  // last reading, in seconds.
  double distance_seconds() const { return distance_; }
  // The times the audio clock's pace was found out of bounds (since the host began).
  uint64_t fallbacks() const { return fallbacks_; }

 private:
  struct Reading {
    HostClock::time_point t;
    double audio = 0;
  };
  // Readings kept for the pace, SPAN / (KEPT - 1) apart at least.
  static constexpr size_t KEPT = 9;
  std::array<Reading, KEPT> kept_{};
  size_t keptCount_ = 0, keptFirst_ = 0;
  bool seen_ = false;
  double lastAudio_ = 0;  // the clock's reading last taken (also across a stop)
  bool anchored_ = false;
  Clocks anchorVirtual_ = 0;
  double anchorAudio_ = 0;
  bool following_ = false;
  bool outOfBounds_ = false;
  double clockPace_ = 0;
  double distance_ = 0;
  uint64_t fallbacks_ = 0;

  void keep(const Reading& r);
  void release(Pacer& pacer);
};

}  // namespace pc
