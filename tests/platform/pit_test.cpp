// The interval timer: the rate of channel 0 as its divisor sets it, and the access modes of the
// channels' counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"
#include "support/timer_programs.h"

using pc::Clocks;
using pc::FarVector;
using pc::HeadlessHost;
using pc::PIT_HZ;
using namespace pctest;

TEST(Timer, BiosTicksFollowTheChannel0Divisor) {
  struct Case {
    uint16_t divisor;  // 0 stands for 65536
    int ticks;         // in 10 s
  };
  const Case cases[] = {{0, 182}, {32768, 364}, {11932, 1000}, {1193, 10001}};
  for (const Case& c : cases) {
    HeadlessHost m;
    program_timer(c.divisor);
    const int32_t start = pc::clock();
    pc::delay(10000);
    EXPECT_NEAR(pc::clock() - start, c.ticks, 1) << "divisor " << c.divisor;
  }
}

TEST(Timer, InterruptRateFollowsChannel0Divisor) {
  HeadlessHost m;
  pc::disable();
  const FarVector saved = pc::getvect(pc::VECTOR_TIMER);
  pc::setvect(pc::VECTOR_TIMER, FarVector{counting_handler, nullptr});
  program_timer(66);
  pc::enable();
  handlerCalls = 0;
  const Clocks start = m.now();
  while (m.now() - start < PIT_HZ) pc::idle();
  // 1193182 / 66 = 18078.5 a second.
  EXPECT_NEAR(handlerCalls, 18078, 2);
  pc::disable();
  pc::setvect(pc::VECTOR_TIMER, saved);
  program_timer(0);
  pc::enable();
}

TEST(Timer, AccessModesLoadTheCountsAsWritten) {
  struct Case {
    int channel;
    uint8_t control;
    std::vector<uint8_t> bytes;
    uint32_t count;
    uint8_t mode;
  };
  const Case cases[] = {
      {2, 0x90, {40}, 40, 0},              // low byte only, mode 0
      {2, 0xA6, {0x12}, 0x1200, 3},        // high byte only, mode 3
      {2, 0xB6, {0x34, 0x12}, 0x1234, 3},  // low then high
      {2, 0xB4, {0, 0}, 65536, 2},         // 0 counts 65536, mode 2
      {2, 0xBE, {10, 0}, 10, 3},           // mode 7 is mode 3
      {1, 0x54, {18}, 18, 2},              // channel 1 takes its writes
      {0, 0x34, {0x9C, 0x2E}, 11932, 2},
  };
  for (const Case& c : cases) {
    HeadlessHost m;
    pc::outportb(pc::PORT_PIT_MODE, c.control);
    for (uint8_t b : c.bytes) pc::outportb(static_cast<uint16_t>(pc::PORT_PIT_CHANNEL0 + c.channel), b);
    EXPECT_EQ(m.pc().pit().count(c.channel), c.count) << "control " << int{c.control};
    EXPECT_EQ(m.pc().pit().mode(c.channel), c.mode) << "control " << int{c.control};
  }
}
