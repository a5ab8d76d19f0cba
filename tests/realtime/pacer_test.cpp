// Host time in timer clocks, and virtual time paced to it.
#include <gtest/gtest.h>

#include "platform/realtime/pacer.h"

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
