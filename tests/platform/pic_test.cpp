// The interrupt controller: a replaced timer vector, the end of interrupt that lets the next one
// through, a masked line.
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

TEST(Timer, TicksStandStillUnderAReplacedVector8AndResumeAfter) {
  HeadlessHost m;
  pc::delay(1000);
  const int32_t before = pc::clock();
  pc::disable();
  const FarVector saved = pc::getvect(pc::VECTOR_TIMER);
  pc::setvect(pc::VECTOR_TIMER, FarVector{counting_handler, nullptr});
  pc::enable();
  handlerCalls = 0;
  pc::delay(2000);
  EXPECT_EQ(pc::clock(), before);
  EXPECT_EQ(handlerCalls, 36);  // the standard rate, now counted by our handler
  pc::disable();
  pc::setvect(pc::VECTOR_TIMER, saved);
  pc::enable();
  pc::delay(1000);
  EXPECT_GT(pc::clock(), before);
}

TEST(Timer, AnUnacknowledgedInterruptHoldsBackTheNext) {
  HeadlessHost m;
  pc::disable();
  const FarVector saved = pc::getvect(pc::VECTOR_TIMER);
  pc::setvect(pc::VECTOR_TIMER, FarVector{handler_without_eoi, nullptr});
  pc::enable();
  handlerCalls = 0;
  pc::delay(1000);
  EXPECT_EQ(handlerCalls, 1);
  pc::outportb(pc::PORT_PIC_COMMAND, pc::PIC_END_OF_INTERRUPT);  // acknowledge: the next one comes through
  pc::delay(1000);
  EXPECT_EQ(handlerCalls, 2);
  pc::disable();
  pc::setvect(pc::VECTOR_TIMER, saved);
  pc::outportb(pc::PORT_PIC_COMMAND, pc::PIC_END_OF_INTERRUPT);
  pc::enable();
}

TEST(Timer, MaskedTimerLineDeliversNothing) {
  HeadlessHost m;
  pc::outportb(pc::PORT_PIC_MASK, 0x01);
  pc::delay(1000);
  EXPECT_EQ(pc::clock(), 0);
  pc::outportb(pc::PORT_PIC_MASK, 0x00);
  pc::delay(1000);
  EXPECT_GT(pc::clock(), 0);
}
