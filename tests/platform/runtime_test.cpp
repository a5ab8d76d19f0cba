// The runtime: the BIOS tick count and the DOS clock, the exit of a program from any depth, and
// the random numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"
#include "support/timer_programs.h"

using pc::FarVector;
using pc::HeadlessHost;
using namespace pctest;

TEST(Timer, BiosTicksFollowTheStandardRate) {
  HeadlessHost m;
  const int32_t start = pc::clock();
  pc::delay(10000);
  // 10 s at 1193182 / 65536 = 18.2065 ticks a second.
  EXPECT_EQ(pc::clock() - start, 182);
  EXPECT_EQ(m.pc().runtime().bios_ticks(), 182u);
}

TEST(Timer, DosTimeCountsSecondsWithTheTicks) {
  HeadlessHost m;
  m.pc().runtime().set_start_time(1000000);
  EXPECT_EQ(pc::time(), 1000000);
  pc::delay(60000);
  EXPECT_GE(pc::time(), 1000059);
  EXPECT_LE(pc::time(), 1000060);
  // Under a timer handler that does not chain to the BIOS the DOS clock stands still too.
  const int32_t before = pc::time();
  pc::disable();
  const FarVector saved = pc::getvect(pc::VECTOR_TIMER);
  pc::setvect(pc::VECTOR_TIMER, FarVector{counting_handler, nullptr});
  pc::enable();
  pc::delay(5000);
  EXPECT_EQ(pc::time(), before);
  pc::disable();
  pc::setvect(pc::VECTOR_TIMER, saved);
  pc::enable();
}

TEST(Runtime, ExitStatusReachesTheCallerAndRandIsFixed) {
  HeadlessHost m;
  const int status = m.run_program(
      [](int argc, char** argv) -> int {
        EXPECT_EQ(argc, 2);
        EXPECT_STREQ(argv[1], "/G");
        pc::printf("bye\x84\n");
        pc::exit(2);
      },
      {"/G"});
  EXPECT_EQ(status, 2);
  EXPECT_EQ(m.pc().runtime().console_output(), "bye\x84\n");
  pc::srand(1);
  const int first = pc::rand();
  pc::srand(1);
  EXPECT_EQ(pc::rand(), first);
  for (int i = 0; i < 1000; ++i) {
    const int r = pc::rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

namespace {
void exiting_handler() { pc::exit(5); }
}  // namespace

TEST(Runtime, ExitFromAnInterruptHandlerReturnsTheBlocksStillHeld) {
  HeadlessHost m;
  const int status = m.run_program(
      [](int, char**) -> int {
        pc::malloc(1000);
        pc::farmalloc(70000);
        pc::free(pc::malloc(10));
        pc::setvect(pc::VECTOR_TIMER, FarVector{exiting_handler, nullptr});
        pc::delay(1000);  // the handler ends the program from inside the wait
        return 0;
      },
      {});
  EXPECT_EQ(status, 5);
  EXPECT_EQ(m.pc().heap().allocation_count(), 3u);
  EXPECT_EQ(m.pc().heap().blocks(), 0u);
  EXPECT_EQ(m.pc().heap().used(), 0u);
  // The next run starts on a virtual PC as it was at power-on.
  EXPECT_EQ(m.run_program(
                [](int, char**) -> int {
                  pc::delay(1000);
                  return pc::clock();
                },
                {}),
            18);
}

TEST(Runtime, RandGivesTheSameSequenceEverywhere) {
  HeadlessHost m;
  const int fromOne[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
  pc::srand(1);
  for (int v : fromOne) EXPECT_EQ(pc::rand(), v);
  // The same as a program that never seeds.
  HeadlessHost fresh{pc::SpeakerHistory::WHOLE_RUN};
  EXPECT_EQ(pc::rand(), fromOne[0]);
}
