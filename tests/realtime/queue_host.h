// A host for the input tests in virtual time: its only events are its input queue's.
#pragma once

#include "platform/realtime/input_queue.h"
#include "platform/virtual_pc.h"

namespace realtimetest {

class QueueHost : public pc::Host {
 public:
  pc::InputQueue* queue = nullptr;
  pc::Clocks next_event() const override { return queue->next_due(); }
  void run_events(pc::VirtualPc&) override { queue->deliver_due(); }
};

}  // namespace realtimetest
