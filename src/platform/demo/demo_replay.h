// Plays a demo's input into the virtual PC and checks, at every input and at the end, that the run
// is the one recorded.
//
// An input recorded in a wait or an idle poll is delivered by the wait or idle poll that reaches
// its moment, as a host's event (next_event / run_due_events). One recorded in a service call's
// own step is delivered by the step of the service call that reaches its moment; the host's idle
// polls must then not pass the moment that call began at (its moment less a call's cost):
// idle_limit(). An interrupt handler's own calls may carry time past the moment a step moved to;
// a recording host takes input after its step, at that later moment, so the replaying host
// delivers what is due() there too, after each of its own steps (service call, wait, idle poll).
//
// At each input the moment, the kind of step, the random generator and the screen must be those
// recorded; at the end the moment, status, state, console text, the program's figures and the
// player's files. The first difference is the failure: the replay then ends the program with
// STATUS_OUT_OF_STEP and delivers nothing more.
#pragma once

#include <string>
#include <vector>

#include "platform/demo/demo.h"
#include "platform/pc/scheduler.h"
#include "platform/virtual_pc.h"

namespace pc {

// Status of a run that a demo replay ended because it went out of step.
constexpr int STATUS_OUT_OF_STEP = -1002;

class DemoReplay {
 public:
  DemoReplay(VirtualPc& pc, const Demo& demo);

  // The moment of the next input, when the present step may deliver it (NEVER: none now). Asked
  // at every step of a replay, so it only reads what the replay keeps up to date.
  Clocks next_event() const { return nextAtCall_ == pc_.at_service_call() ? nextTime_ : NEVER; }
  // The moment of the next input in any step (NEVER: none left).
  Clocks next_input_time() const { return nextTime_; }
  // The next input's moment has been reached in the present step.
  bool due() const { return next_event() <= pc_.now(); }
  void run_due_events();
  // The latest moment an idle poll may move time on to (NEVER: no limit); an idle poll past it
  // stays where it is.
  Clocks idle_limit() const;

  // Every input has been delivered.
  bool done() const { return next_ == demo_.inputs.size(); }
  // "" while the run is in step; else where and how it left it.
  const std::string& failure() const { return failure_; }
  // After the run: checks what it ended with against the demo; the failure when it differs.
  const std::string& check_end(int status, const std::vector<std::string>& figures,
                               const std::vector<PlayerFile>& files);

 private:
  void deliver(const DemoInput& in);
  // Takes the next input's moment and step, after each input and on a failure.
  void look_ahead();
  [[noreturn]] void out_of_step(Clocks t, const std::string& what);

  VirtualPc& pc_;
  const Demo& demo_;
  size_t next_ = 0;
  std::string failure_;
  ScreenPrinter screen_;  // as the demo's format version prints screens
  Clocks nextTime_ = NEVER;  // NEVER: no input left, or the run is out of step
  bool nextAtCall_ = false;
};

}  // namespace pc
