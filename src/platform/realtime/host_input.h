// The input a real-time host (the window, the page) delivers at its moments: the player's, through
// its input queue, or a demo's in its place. The host's next event, its delivery and the limit of
// an idle poll are worked out here once, for every such host.
#pragma once

#include "platform/demo/demo_replay.h"
#include "platform/pc/clocks.h"
#include "platform/realtime/input_queue.h"

namespace pc {

class HostInput {
 public:
  explicit HostInput(InputQueue& queue) : queue_(queue) {}

  // Plays a demo's input (null: none) instead of the player's, whose input the queue then refuses.
  void play_back(DemoReplay* replay);
  DemoReplay* demo() const { return demo_; }

  // The earliest moment at which any input is due: the bound the host publishes.
  Clocks earliest_due() const;
  // The host's next event as the scheduler asks for it at a service call.
  Clocks next_event() const;
  // Delivers what is due. True when a demo ran: its next moment is then to be published again.
  bool deliver_due();
  // After the host's own step (a service call's, or time moved on in a wait or an idle poll),
  // where it takes the player's input: a demo's input whose moment the step reached. The step
  // ends past the moment it moved to when an interrupt handler's own calls carried time on, and
  // the recording host took input there. True when a demo ran, as for deliver_due().
  bool deliver_passed();
  // How far an idle poll at `now` may let time run towards `next`: a demo's input that came in a
  // service call's own step must not be passed by an idle poll.
  Clocks idle_limit(Clocks now, Clocks next) const;

 private:
  InputQueue& queue_;
  DemoReplay* demo_ = nullptr;
};

}  // namespace pc
