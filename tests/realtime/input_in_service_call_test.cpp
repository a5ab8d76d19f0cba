// Input a real-time host takes in a service call's own step (the page does, when the player's
// key came while the program computed): a demo recorded so replays as the same run, also where
// the interrupt handler that step ran carried time past the moment the step moved to.
#include <gtest/gtest.h>

#include <string>

#include "platform/demo/recorder.h"
#include "platform/demo/replay_host.h"
#include "platform/pc.h"
#include "platform/realtime/input_queue.h"
#include "platform/virtual_pc.h"
#include "support/test_folder.h"
#include "support/timer_programs.h"

namespace {

using pc::Clocks;

// Computes under a fast timer handler (as the intro's music runs) until a key comes; ends with 5.
int compute_until_key(int, char**) {
  pc::disable();
  const pc::FarVector saved = pc::getvect(pc::VECTOR_TIMER);
  pc::setvect(pc::VECTOR_TIMER, pc::FarVector{pctest::counting_handler, nullptr});
  pctest::program_timer(66);
  pc::enable();
  unsigned sum = 0;
  while (!pc::kbhit()) {
    for (int i = 0; i < 5; ++i) sum += static_cast<unsigned>(pc::rand());
  }
  pc::getch();
  pc::disable();
  pc::setvect(pc::VECTOR_TIMER, saved);
  pctest::program_timer(0);
  pc::enable();
  return sum == 0 ? 4 : 5;
}

// A host that sees every service call and takes the player's Esc, through its input queue, at
// the first call at or after `pressAt`, at the present moment.
class ComputingHost : public pc::Host {
 public:
  explicit ComputingHost(Clocks pressAt) : pressAt_(pressAt) {
    queue_.on_change([this] { set_next_event(queue_.earliest_due()); });
  }
  pc::VirtualPc& pc() { return pc_; }
  Clocks pressed_at() const { return pressedAt_; }

  void service_call(pc::VirtualPc&) override {
    if (pressedAt_ != pc::NEVER || pc_.now() < pressAt_) return;
    pressedAt_ = pc_.now();
    queue_.key(pc_.now(), pc::SC_ESC, true);
  }
  Clocks next_event() const override { return queue_.next_due(); }
  void run_events(pc::VirtualPc&) override { queue_.deliver_due(); }

 private:
  Clocks pressAt_;
  Clocks pressedAt_ = pc::NEVER;
  pc::VirtualPc pc_{*this};
  pc::InputQueue queue_{pc_};
};

TEST(InputInServiceCall, ARunWithAKeyTakenInAServiceCallReplaysWhereverItCame) {
  // Moments a few clocks apart over several of the handler's periods: some come in a step whose
  // handler ran its own calls past the step's moment.
  for (Clocks pressAt = 5000; pressAt < 5000 + 4 * 66; pressAt += 3) {
    ComputingHost host(pressAt);
    pc::DemoRecorder recorder(host.pc(), {});
    const int status = host.pc().run_program(compute_until_key, {});
    recorder.finish(status, {}, {});
    ASSERT_EQ(status, 5) << pressAt;
    const pc::Demo& demo = recorder.demo();
    ASSERT_EQ(demo.inputs.size(), 1u) << pressAt;

    pc::ReplayHost replay(demo);
    TestFolder folder;
    EXPECT_EQ(replay.play({compute_until_key, nullptr, {}}, folder.path()), "")
        << "Esc taken at " << host.pressed_at() << ", delivered at " << demo.inputs[0].time;
  }
}

}  // namespace
