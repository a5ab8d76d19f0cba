// The scheduler of event sources, built alone: events run in time order, sources due at the same
// moment in the order they were added, the follow-ups after every event, and the quiet time ends
// at the first source's bound. The interval timer built alone on it, with an interrupt controller
// of its own.
#include "platform/pc/scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"

namespace {

using pc::Clocks;
using pc::NEVER;

// A source with events at given moments, noting when each ran.
class Moments : public pc::EventSource {
 public:
  Moments(std::string name, std::vector<Clocks> at, std::vector<std::string>& log)
      : EventSource(true), name_(std::move(name)), at_(std::move(at)), log_(log) {
    publish();
  }
  Clocks next_due() const override { return due_bound(); }
  void run_due(Clocks now) override {
    while (next_ < at_.size() && at_[next_] <= now) {
      log_.push_back(name_ + "@" + std::to_string(now));
      ++next_;
    }
    publish();
  }

 private:
  void publish() { set_due_bound(next_ < at_.size() ? at_[next_] : NEVER); }
  std::string name_;
  std::vector<Clocks> at_;
  size_t next_ = 0;
  std::vector<std::string>& log_;
};

// A follow-up source that holds work (and has it due, if asked) until told otherwise, noting each
// run.
class Chores : public pc::EventSource {
 public:
  Chores(std::string name, bool due, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {
    set_holds_work(true);
    set_due_bound(due ? AT_ONCE : NEVER);
  }
  Clocks next_due() const override { return due_bound(); }
  void run_due(Clocks now) override {
    log_.push_back(name_ + "@" + std::to_string(now));
    if (!passesTo_) return;
    finish();
    passesTo_->start();
  }
  void finish() {
    set_holds_work(false);
    set_due_bound(NEVER);
  }
  void start() { set_holds_work(true); }
  // Each run hands the work on to `next` (nullptr: keeps it).
  void pass_to(Chores* next) { passesTo_ = next; }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  Chores* passesTo_ = nullptr;
};

// A scheduler with an interrupt controller and a keyboard controller as its follow-ups, as the
// virtual PC adds them.
struct Rig {
  Rig() {
    scheduler.add_source(pic);
    scheduler.add_source(keyboard);
  }
  pc::Pic pic;
  pc::Keyboard keyboard{pic};
  pc::Scheduler scheduler;
};

TEST(Scheduler, RunsEveryEventOnTheWayInTimeOrderAndAtTheSameMomentInTheOrderAdded) {
  Rig r;
  std::vector<std::string> log;
  Moments a("a", {10, 30, 30}, log), b("b", {20, 30}, log);
  r.scheduler.add_source(a);
  r.scheduler.add_source(b);
  EXPECT_EQ(r.scheduler.next_event_time(), 10u);
  r.scheduler.advance_to(25);
  EXPECT_EQ(r.scheduler.now(), 25u);
  EXPECT_EQ(log, (std::vector<std::string>{"a@10", "b@20"}));
  r.scheduler.advance_to(40);
  EXPECT_EQ(log, (std::vector<std::string>{"a@10", "b@20", "a@30", "a@30", "b@30"}));
  EXPECT_EQ(r.scheduler.next_event_time(), NEVER);
  r.scheduler.advance_to(5);
  EXPECT_EQ(r.scheduler.now(), 40u) << "time never goes back";
}

TEST(Scheduler, CallsAreQuietUntilTheFirstSourceHasSomethingDue) {
  Rig r;
  std::vector<std::string> log;
  Moments a("a", {100}, log), b("b", {60}, log);
  r.scheduler.add_source(a);
  r.scheduler.add_source(b);
  r.scheduler.step_every_call(false);
  r.scheduler.advance_to(0);
  EXPECT_TRUE(r.scheduler.nothing_due());
  r.scheduler.advance_to(59);
  EXPECT_TRUE(r.scheduler.nothing_due());
  r.scheduler.end_quiet_time();
  EXPECT_FALSE(r.scheduler.nothing_due()) << "something changed: the next call looks again";
  r.scheduler.advance_to(60);
  EXPECT_EQ(log, std::vector<std::string>{"b@60"});
  EXPECT_TRUE(r.scheduler.nothing_due());
  r.scheduler.step_every_call(true);
  EXPECT_FALSE(r.scheduler.nothing_due());
}

TEST(Scheduler, TheTimerAloneRaisesItsInterruptAtEveryCountOfChannel0) {
  Rig r;
  pc::Pit pit(r.scheduler.time(), r.pic);
  r.scheduler.add_source(pit);
  int interrupts = 0;
  r.pic.attach(pc::IRQ_TIMER, [&interrupts] { ++interrupts; });
  // Channel 0 as a rate generator with a divisor of 1000, loaded at 500.
  r.scheduler.advance_to(500);
  pit.port_out(pc::PORT_PIT_MODE, 0x34);
  pit.port_out(pc::PORT_PIT_CHANNEL0, 1000 & 0xFF);
  pit.port_out(pc::PORT_PIT_CHANNEL0, 1000 >> 8);
  EXPECT_EQ(pit.next_interrupt(), 1500u);
  r.scheduler.advance_to(4499);
  EXPECT_EQ(interrupts, 3);
  r.scheduler.advance_to(4500);
  EXPECT_EQ(interrupts, 4);
  EXPECT_EQ(r.scheduler.next_event_time(), 5500u);
}

TEST(Scheduler, FollowUpsRunAfterEveryEventInTheOrderAddedAndOneWithSomethingDueFirst) {
  pc::Scheduler scheduler;
  scheduler.step_every_call(false);
  std::vector<std::string> log;
  Moments a("a", {10}, log);
  Chores x("x", false, log), y("y", true, log);
  scheduler.add_source(x);
  scheduler.add_source(a);
  scheduler.add_source(y);
  EXPECT_EQ(scheduler.next_event_time(), 1u) << "what y has due takes its turn at the next clock";
  scheduler.advance_to(20);
  EXPECT_EQ(log, (std::vector<std::string>{"y@0", "a@10", "x@10", "y@10", "x@20", "y@20"}));
  EXPECT_FALSE(scheduler.nothing_due()) << "no call passes quietly while a follow-up holds work";
  x.finish();
  y.finish();
  log.clear();
  scheduler.advance_to(30);
  EXPECT_TRUE(log.empty()) << "one that holds no work is not run";
  EXPECT_TRUE(scheduler.nothing_due());
  EXPECT_EQ(scheduler.next_event_time(), NEVER);
}

// A follow-up given work by an earlier one runs in the same round; one given work by a later one
// waits for the next round.
TEST(Scheduler, FollowUpsGivenWorkDuringARoundRunOnlyWhenTheirTurnIsStillToCome) {
  pc::Scheduler scheduler;
  scheduler.step_every_call(false);
  std::vector<std::string> log;
  Moments a("a", {10}, log);
  Chores x("x", false, log), y("y", false, log);
  y.finish();
  x.pass_to(&y);
  y.pass_to(&x);
  scheduler.add_source(a);
  scheduler.add_source(x);
  scheduler.add_source(y);
  EXPECT_FALSE(scheduler.nothing_due());
  scheduler.advance_to(20);
  EXPECT_EQ(log, (std::vector<std::string>{"a@10", "x@10", "y@10", "x@20", "y@20"}));
  x.pass_to(nullptr);
  log.clear();
  scheduler.advance_to(25);
  EXPECT_EQ(log, (std::vector<std::string>{"x@25"})) << "a source that keeps its work runs once a step";
  x.finish();
  log.clear();
  scheduler.advance_to(30);
  EXPECT_TRUE(log.empty()) << "with no source holding work none runs";
  EXPECT_TRUE(scheduler.nothing_due());
}

}  // namespace
