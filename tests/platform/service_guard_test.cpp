// The guard every service call passes, as a host sees it: a moment the host publishes between
// calls is kept, a host that starts to see every call is told of every call from then on, and a
// close request reaches the program at its next call even when nothing else is due. The
// program here only writes the DAC, which changes nothing that falls due: only the host's side
// can make a call do more than pass its time.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"
#include "platform/virtual_pc.h"

namespace {

using pc::Clocks;

class WatchingHost : public pc::Host {
 public:
  WatchingHost() { set_sees_every_call(false); }
  // Publishes an event at `t`, as a host does when input arrives between calls.
  void schedule(Clocks t) {
    eventAt_ = t;
    set_next_event(t);
  }
  void see_every_call(bool on) { set_sees_every_call(on); }
  void run_events(pc::VirtualPc& pc) override {
    if (eventAt_ > pc.now()) return;
    ranAt.push_back(pc.now());
    eventAt_ = pc::NEVER;
    set_next_event(pc::NEVER);
  }
  void service_call(pc::VirtualPc&) override { ++calls; }

  std::vector<Clocks> ranAt;
  int calls = 0;

 private:
  Clocks eventAt_ = pc::NEVER;
};

void write_dac(int times) {
  for (int i = 0; i < times; ++i) pc::outportb(pc::PORT_DAC_DATA, 0);
}

TEST(ServiceGuard, AMomentPublishedBetweenCallsRunsAtTheFirstCallThatReachesIt) {
  WatchingHost host;
  pc::VirtualPc pc(host);
  write_dac(10);  // the calls find nothing to do: the devices are quiet until the timer's tick
  const Clocks cost = pc.scheduler().call_cost();
  for (Clocks later : {Clocks{1}, Clocks{7}, Clocks{40}}) {
    host.ranAt.clear();
    const Clocks t = pc.now() + later;
    host.schedule(t);
    write_dac(30);
    ASSERT_EQ(host.ranAt.size(), 1u) << "published " << later << " clocks ahead";
    EXPECT_GE(host.ranAt[0], t);
    EXPECT_LT(host.ranAt[0], t + cost);
  }
}

TEST(ServiceGuard, AHostThatStartsToSeeEveryCallHearsOfEachOne) {
  WatchingHost host;
  pc::VirtualPc pc(host);
  write_dac(5);
  EXPECT_EQ(host.calls, 0);
  host.see_every_call(true);
  write_dac(5);
  EXPECT_EQ(host.calls, 5);
  host.see_every_call(false);
  write_dac(5);
  EXPECT_EQ(host.calls, 5);
}

TEST(ServiceGuard, ACloseRequestReachesTheNextCallThoughNothingElseIsDue) {
  WatchingHost host;
  pc::VirtualPc pc(host);
  write_dac(5);
  pc.request_close();
  int written = 0;
  try {
    for (; written < 100; ++written) pc::outportb(pc::PORT_DAC_DATA, 0);
  } catch (const pc::CloseRequest&) {
  }
  EXPECT_EQ(written, 0);
  // Thrown once: the program's own ending goes on.
  EXPECT_NO_THROW(write_dac(5));
}

}  // namespace
