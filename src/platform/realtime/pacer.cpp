/*
 * Maps host time to virtual time along a line anchored at epoch_ and base_. start and set_pace
 * move the anchor, and at measures from it. wait_before and limit_lag compare against that, so
 * start comes first.
 */
#include "platform/realtime/pacer.h"

namespace pc {

Clocks clocks_from_ns(uint64_t ns) {
  constexpr uint64_t NS = 1000000000;
  // Whole seconds go apart from the rest, since a long span times PIT_HZ would overflow 64 bits.
  return (ns / NS) * PIT_HZ + (ns % NS) * PIT_HZ / NS;
}

uint64_t ns_from_clocks(Clocks c) {
  constexpr uint64_t NS = 1000000000;
  return (c / PIT_HZ) * NS + (c % PIT_HZ) * NS / PIT_HZ;
}

void Pacer::start(Clocks now) {
  started_ = true;
  epoch_ = now_();
  base_ = now;
}

Clocks Pacer::at(HostClock::time_point t) const {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - epoch_).count();
  // At the host's own pace in whole numbers, exactly.
  if (ns >= 0 && pace_ == 1) return base_ + clocks_from_ns(static_cast<uint64_t>(ns));
  const double clocks = static_cast<double>(ns) * pace_ * static_cast<double>(PIT_HZ) / 1e9;
  if (clocks >= 0) return base_ + static_cast<Clocks>(clocks);
  // A moment before the clock was laid on (or the pace last changed).
  return -clocks < static_cast<double>(base_) ? base_ - static_cast<Clocks>(-clocks) : 0;
}

void Pacer::set_pace(double pace) {
  // The negated test turns away NaN too.
  if (pace == pace_ || !(pace > 0)) return;
  if (!started_) {
    pace_ = pace;
    return;
  }
  const HostClock::time_point t = now_();
  // Read at the old pace from the old epoch_, so before both are replaced.
  base_ = at(t);
  epoch_ = t;
  pace_ = pace;
}

Clocks Pacer::wait_before(Clocks t) const {
  const Clocks host = host_now();
  return t > host ? t - host : 0;
}

bool Pacer::limit_lag(Clocks now) {
  if (host_now() <= now + LONGEST_LAG) return false;
  start(now);
  return true;
}

}  // namespace pc
