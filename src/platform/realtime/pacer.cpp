#include "platform/realtime/pacer.h"

namespace pc {

Clocks clocks_from_ns(uint64_t ns) {
  constexpr uint64_t NS = 1000000000;
  return (ns / NS) * PIT_HZ + (ns % NS) * PIT_HZ / NS;
}

uint64_t ns_from_clocks(Clocks c) {
  constexpr uint64_t NS = 1000000000;
  return (c / PIT_HZ) * NS + (c % PIT_HZ) * NS / PIT_HZ;
}

void Pacer::start(Clocks now) {
  started_ = true;
  epoch_ = HostClock::now();
  base_ = now;
}

Clocks Pacer::host_now() const {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(HostClock::now() - epoch_).count();
  return base_ + clocks_from_ns(ns > 0 ? static_cast<uint64_t>(ns) : 0);
}

Clocks Pacer::wait_before(Clocks t) const {
  const Clocks host = host_now();
  return t > host ? t - host : 0;
}

void Pacer::limit_lag(Clocks now) {
  if (host_now() > now + LONGEST_LAG) start(now);
}

}  // namespace pc
