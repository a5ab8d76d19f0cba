// The interrupt controller: a replaced timer vector, the end of interrupt that lets the next one
// through, a masked line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"
#include "platform/pc/pic.h"
#include "platform/pc/scheduler.h"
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

// Built alone, with a scheduler that runs it after every step of time: a request is delivered at
// the next step, a masked one keeps every call from passing quietly until it is unmasked.
TEST(Pic, AloneDeliversAtTheNextStepAndAWaitingRequestEndsTheQuietTime) {
  pc::Pic pic;
  pc::Scheduler scheduler;
  scheduler.add_source(pic);
  scheduler.step_every_call(false);
  std::vector<int> delivered;
  pic.attach(3, [&delivered] { delivered.push_back(3); });
  pic.attach(4, [&delivered] { delivered.push_back(4); });
  scheduler.advance_to(10);
  EXPECT_TRUE(scheduler.nothing_due());

  pic.raise(4);
  pic.raise(3);
  EXPECT_TRUE(delivered.empty()) << "a request waits for the next step";
  scheduler.advance_to(11);
  EXPECT_EQ(delivered, (std::vector<int>{3, 4})) << "highest priority first";
  EXPECT_TRUE(scheduler.nothing_due());

  pic.port_out(pc::PORT_PIC_MASK, 0x08);
  pic.raise(3);
  scheduler.advance_to(12);
  EXPECT_EQ(delivered.size(), 2u);
  EXPECT_FALSE(scheduler.nothing_due()) << "a masked request still waits";
  EXPECT_EQ(scheduler.next_event_time(), pc::NEVER) << "but it is no event of its own";
  pic.port_out(pc::PORT_PIC_MASK, 0x00);
  EXPECT_EQ(delivered, (std::vector<int>{3, 4, 3})) << "unmasking delivers it";
  scheduler.advance_to(13);
  EXPECT_TRUE(scheduler.nothing_due());
}
