// The input queue in virtual time: quick presses held until the program polls, bounded
// lines, keys and close requests never behind clicks, input placed where the host says.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/pc.h"
#include "platform/realtime/input_queue.h"
#include "platform/virtual_pc.h"
#include "realtime/queue_host.h"

namespace {

using pc::Clocks;
using pc::clocks_from_ms;
using Delivery = pc::InputQueue::Delivery;

using realtimetest::QueueHost;

struct Rig {
  QueueHost host;
  pc::VirtualPc pc{host};
  pc::InputQueue queue{pc};
  std::vector<Delivery> log;
  // `started`: the program has read the mouse and the keyboard once already (its start-up is
  // over), as most tests have it.
  explicit Rig(bool started = true) {
    host.queue = &queue;
    queue.log_deliveries(&log);
    if (started) {
      poll();
      pc::kbhit();
    }
  }
  // Time moves on to `t` (ms); input arriving now is placed just after it, as the window does.
  void to(double ms) {
    pc.advance_to(std::max(pc.now(), static_cast<Clocks>(ms * pc::PIT_HZ / 1000)));
    arrival = pc.now() + 1;
  }
  void click(int x, int buttons) { queue.mouse(arrival, x, 100, buttons); }
  void key(uint16_t k, bool down) { queue.key(arrival, k, down); }
  Clocks arrival = 0;
  // The program reads the mouse (a service call: time moves on by its cost).
  int poll() {
    pc::regsIn.ax = pc::MOUSE_STATUS;
    pc::int86(pc::INT_MOUSE, &pc::regsIn, &pc::regsOut);
    return pc::regsOut.bx;
  }
  std::vector<Delivery> of(Delivery::Kind kind) const {
    std::vector<Delivery> out;
    for (const Delivery& d : log) {
      if (d.kind == kind) out.push_back(d);
    }
    return out;
  }
};

double ms(Clocks c) { return pc::ms_from_clocks(c); }

constexpr uint16_t ESC_KEY = 0x01;  // its scan code
// Longest wait of an input: behind the backlog, and then held as a press.
constexpr Clocks BOUND = pc::InputQueue::LONGEST_BACKLOG + pc::InputQueue::LONGEST_HOLD;

TEST(InputQueue, InputArrivesAtTheMomentTheHostPlacesIt) {
  Rig r;
  r.to(10);
  r.click(100, 0);
  EXPECT_TRUE(r.log.empty());  // placed just after the present: the scheduler delivers it
  r.to(20);
  ASSERT_EQ(r.log.size(), 1u);
  EXPECT_EQ(r.log[0].at, static_cast<Clocks>(10 * pc::PIT_HZ / 1000) + 1);
  EXPECT_EQ(r.log[0].x, 100);
}

TEST(InputQueue, AQuickReleaseWaitsOnlyUntilTheProgramHasPolled) {
  enum Polls { NONE, MOUSE, KEYBOARD };
  struct Case {
    Polls polls;
    double releasedAfterMs;  // from the press's delivery
  };
  // Reading the keyboard is no look at the mouse.
  const double longest = ms(pc::InputQueue::LONGEST_HOLD);
  const Case cases[] = {{NONE, longest}, {MOUSE, 0.01}, {KEYBOARD, longest}};
  for (const Case& c : cases) {
    Rig r;
    r.to(5);
    r.click(100, 1);
    r.click(100, 0);  // released at once, before the program looked
    r.to(5.01);
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].buttons, 1);
    if (c.polls == MOUSE) {
      EXPECT_EQ(r.poll(), 1);  // the program sees the press...
      r.poll();                // ... and at its next call the release reaches it
    }
    if (c.polls == KEYBOARD) {
      pc::kbhit();
      pc::kbhit();
    }
    r.to(5 + longest + 50);
    ASSERT_EQ(r.log.size(), 2u) << c.polls;
    EXPECT_EQ(r.log[1].buttons, 0);
    EXPECT_NEAR(ms(r.log[1].at - r.log[0].at), c.releasedAfterMs, 0.02) << c.polls;
  }
}

// Before the program's first look (a long start-up), a quick click or key waits for it however
// long that takes, and then reaches the program as after any look: nothing is lost.
TEST(InputQueue, InputBeforeTheProgramsFirstLookWaitsForIt) {
  Rig r(false);
  r.to(5);
  r.click(100, 1);
  r.key(ESC_KEY, true);
  r.to(6);
  r.click(100, 0);
  r.key(ESC_KEY, false);
  r.to(5 * ms(pc::InputQueue::LONGEST_HOLD));
  ASSERT_EQ(r.of(Delivery::MOUSE).size(), 1u);
  EXPECT_EQ(r.of(Delivery::MOUSE)[0].buttons, 1);
  EXPECT_EQ(r.of(Delivery::KEY_DOWN).size(), 1u);
  EXPECT_TRUE(r.of(Delivery::KEY_UP).empty());
  EXPECT_EQ(r.queue.mouse_waiting(), 1u);
  EXPECT_EQ(r.queue.keys_waiting(), 1u);
  EXPECT_EQ(r.poll(), 1);  // the first look sees the press...
  r.poll();                // ... and the release follows
  ASSERT_EQ(r.of(Delivery::MOUSE).size(), 2u);
  EXPECT_EQ(r.of(Delivery::MOUSE)[1].buttons, 0);
  EXPECT_EQ(r.poll(), 0);
  EXPECT_EQ(pc::getch(), 27);  // the key's character, then its release
  pc::kbhit();
  pc::kbhit();
  EXPECT_EQ(r.of(Delivery::KEY_UP).size(), 1u);

  // A burst of clicks meanwhile: the line stays short and the latest click is kept.
  Rig burst(false);
  for (int i = 0; i < 200; ++i) {
    burst.to(i * 10.0);
    burst.click(i, 1);
    burst.to(i * 10.0 + 2);
    burst.click(i, 0);
    ASSERT_LE(burst.queue.mouse_waiting(), 4u) << i;
  }
  burst.to(10000);
  EXPECT_EQ(burst.poll(), 1);
  for (int i = 0; i < 10 && burst.queue.mouse_waiting() > 0; ++i) burst.poll();
  EXPECT_EQ(burst.poll(), 0);
  EXPECT_EQ(burst.queue.mouse_waiting(), 0u);
  EXPECT_EQ(burst.log.back().x, 199);
}

TEST(InputQueue, ABurstOfClicksNeverWaitsLongerThanTheBacklogAndEndsInTheLatestState) {
  Rig r;
  // 180 clicks a second for two seconds while the program does not poll.
  for (int i = 0; i < 360; ++i) {
    r.to(i * 1000.0 / 180);
    r.click(2 * (i % 300), 1);
    r.to(i * 1000.0 / 180 + 2);
    r.click(2 * (i % 300), 0);
    // Input keeps flowing: never a longer stretch without a delivery than the bound.
    ASSERT_FALSE(r.log.empty());
    EXPECT_LE(ms(r.pc.now() - r.log.back().at), ms(BOUND) + 6) << i;
  }
  // The latest click is kept: the release of what the program saw, its press and its release,
  // each held at most LONGEST_HOLD since this program never looks.
  const Clocks burstEnd = r.pc.now();
  const Clocks lastBound = pc::InputQueue::LONGEST_BACKLOG + 3 * pc::InputQueue::LONGEST_HOLD;
  r.to(ms(burstEnd + lastBound) + 100);
  ASSERT_FALSE(r.log.empty());
  const Delivery& last = r.log.back();
  EXPECT_EQ(last.buttons, 0);
  EXPECT_EQ(last.x, 2 * (359 % 300));
  EXPECT_LE(ms(last.at - burstEnd), ms(lastBound));
  // Most clicks dropped, not replayed for seconds: few presses reach the program.
  int presses = 0, buttons = 0;
  for (const Delivery& d : r.log) {
    presses += (d.buttons & ~buttons) != 0;
    buttons = d.buttons;
  }
  EXPECT_LT(presses, 360 / 4);
  EXPECT_EQ(r.queue.mouse_waiting(), 0u);
}

TEST(InputQueue, KeysAndCloseRequestsDoNotWaitBehindClicks) {
  Rig r;
  for (int i = 0; i < 40; ++i) {
    r.to(i * 5.0);
    r.click(10, 1);
    r.to(i * 5.0 + 1);
    r.click(10, 0);
  }
  r.to(200);
  r.key(ESC_KEY, true);
  r.queue.close(r.arrival);
  r.to(200.01);
  const auto keys = r.of(Delivery::KEY_DOWN);
  const auto closes = r.of(Delivery::CLOSE);
  ASSERT_EQ(keys.size(), 1u);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_LT(ms(keys[0].at), 200.01);
  EXPECT_LT(ms(closes[0].at), 200.01);
  EXPECT_TRUE(r.pc.close_requested());
  EXPECT_GT(r.queue.mouse_waiting(), 0u);  // the clicks still wait their turn
}

TEST(InputQueue, FastTypingKeepsEveryKeyInOrderWithinTheBacklog) {
  Rig r;
  const uint16_t keys[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24};
  double t = 0;
  for (int round = 0; round < 5; ++round) {
    for (uint16_t k : keys) {
      r.to(t);
      r.key(k, true);
      r.to(t + 1);
      r.key(k, false);
      t += 4;
    }
  }
  const Clocks typed = r.pc.now();
  r.to(t + 1000);
  const auto downs = r.of(Delivery::KEY_DOWN);
  ASSERT_EQ(downs.size(), 50u);
  for (size_t i = 0; i < downs.size(); ++i) EXPECT_EQ(downs[i].key, keys[i % 10]) << i;
  EXPECT_EQ(r.of(Delivery::KEY_UP).size(), 50u);
  EXPECT_LE(ms(r.log.back().at - typed), ms(BOUND));
}

}  // namespace
