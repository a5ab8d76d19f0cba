// Host time in timer clocks, and virtual time paced to it.
#include <gtest/gtest.h>

#include "platform/realtime/pacer.h"
#include "support/test_host_clock.h"

namespace {

TEST(HostTime, NanosecondsAndTimerClocks) {
  EXPECT_EQ(pc::clocks_from_ns(0), 0u);
  EXPECT_EQ(pc::clocks_from_ns(1000000000), pc::PIT_HZ);
  EXPECT_EQ(pc::clocks_from_ns(1000000), 1193u);              // 1 ms
  EXPECT_EQ(pc::clocks_from_ns(54925000), 65535u);            // about one BIOS tick
  EXPECT_EQ(pc::clocks_from_ns(86400ull * 1000000000), 86400ull * pc::PIT_HZ);  // a day: no overflow
  EXPECT_EQ(pc::ns_from_clocks(pc::PIT_HZ), 1000000000u);
  EXPECT_EQ(pc::ns_from_clocks(65536), 54925401u);
  for (uint64_t ns : {1ull, 999ull, 123456789ull, 7200000000000ull}) {
    const pc::Clocks c = pc::clocks_from_ns(ns);
    EXPECT_LE(pc::ns_from_clocks(c), ns);
    EXPECT_GT(pc::ns_from_clocks(c + 1), ns);
  }
}

}  // namespace

// The pacer on a host clock of the test's own.
namespace {

using std::chrono::milliseconds;

constexpr pc::Clocks clocks_in_ms(double v) { return static_cast<pc::Clocks>(v * pc::PIT_HZ / 1000); }

TEST(Pacer, PassesVirtualTimeAtItsPaceAndAChangeOfPaceMovesNothing) {
  hostNow = START;
  pc::Pacer pacer(test_clock);
  pacer.set_pace(0.5);  // before the clock is laid on: kept for it
  pacer.start(clocks_in_ms(1000));
  EXPECT_EQ(pacer.host_now(), clocks_in_ms(1000));
  hostNow += milliseconds(200);
  EXPECT_EQ(pacer.host_now(), clocks_in_ms(1100));
  pacer.set_pace(2);
  EXPECT_EQ(pacer.host_now(), clocks_in_ms(1100));  // the present stays
  hostNow += milliseconds(100);
  EXPECT_EQ(pacer.host_now(), clocks_in_ms(1300));
  // A moment before the last change, at the present pace; never before 0.
  EXPECT_EQ(pacer.at(hostNow - milliseconds(50)), clocks_in_ms(1200));
  EXPECT_EQ(pacer.at(hostNow - std::chrono::seconds(10)), 0u);
  EXPECT_EQ(pacer.wait_before(clocks_in_ms(1310)), clocks_in_ms(1310) - clocks_in_ms(1300));
  // The host's pace again: whole numbers from the last change, as before any change.
  pacer.set_pace(1);
  hostNow += milliseconds(54925);
  EXPECT_EQ(pacer.host_now(), clocks_in_ms(1300) + pc::clocks_from_ns(54925000000ull));
}

TEST(Pacer, LaysTheClockOnAfreshOnlyBeyondTheLongestLag) {
  hostNow = START;
  pc::Pacer pacer(test_clock);
  pacer.start(0);
  hostNow += milliseconds(1900);
  EXPECT_FALSE(pacer.limit_lag(0));
  hostNow += milliseconds(200);
  EXPECT_TRUE(pacer.limit_lag(clocks_in_ms(10)));
  EXPECT_EQ(pacer.host_now(), clocks_in_ms(10));
}

}  // namespace
