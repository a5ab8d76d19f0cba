/*
 * Feeds recorded inputs to the virtual PC in order, comparing the machine with the recording
 * before handing one over. The host drives it through run_due_events(), which calls deliver()
 * while an input is due; look_ahead() then refreshes the cached moment and kind of step that
 * next_event() answers from. That cache depends on the position and the failure text, so it has to
 * be refreshed after either changes. A mismatch leaves by an exception, and check_end(), called
 * after the run, returns that earlier failure or compares the final state.
 */
#include "platform/demo/demo_replay.h"

#include <cstdio>

#include "platform/virtual_pc.h"

namespace pc {

namespace {

std::string seconds(Clocks t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", ms_from_clocks(t) / 1000.0);
  return text;
}

// The name of the first file of `got` that is not as in `want`; "" when all are.
std::string first_other_file(const std::vector<PlayerFile>& got, const std::vector<PlayerFile>& want) {
  // Runs to the end of the longer list, so an extra or a missing file counts as a difference, and
  // so does another order. With A here and A, B recorded, the answer is "B".
  for (size_t i = 0; i < got.size() || i < want.size(); ++i) {
    if (i >= got.size()) return want[i].name;
    if (i >= want.size() || got[i].name != want[i].name || got[i].present != want[i].present ||
        got[i].content != want[i].content) {
      return got[i].name;
    }
  }
  return "";
}

}  // namespace

// Both arguments are kept as references and must outlive the replay. Without the first
// look_ahead() the cached moment would stay NEVER and no input would be offered.
DemoReplay::DemoReplay(VirtualPc& pc, const Demo& demo) : pc_(pc), demo_(demo), screen_(demo.format) {
  look_ahead();
}

// Only a service call's own step may deliver an input that came in one, and only a wait or an idle
// poll one that came in those (a wait may begin at the very moment its call's step ends).
void DemoReplay::look_ahead() {
  const bool left = failure_.empty() && !done();
  nextTime_ = left ? demo_.inputs[next_].time : NEVER;
  nextAtCall_ = left && demo_.inputs[next_].atCall;
}

// With an input at clock 100 and a call cost of 2 the limit is 98, so the call that starts there
// reaches 100. An input earlier than one call's cost gives 0.
Clocks DemoReplay::idle_limit() const {
  if (!failure_.empty() || done() || !demo_.inputs[next_].atCall) return NEVER;
  const Clocks t = demo_.inputs[next_].time;
  return t > demo_.callCost ? t - demo_.callCost : 0;
}

// The next moment is asked for again after each delivery, so several inputs recorded at one moment
// are delivered in the same step.
void DemoReplay::run_due_events() {
  while (failure_.empty() && !done() && next_event() <= pc_.now()) deliver(demo_.inputs[next_]);
}

void DemoReplay::deliver(const DemoInput& in) {
  const Clocks now = pc_.now();
  std::string what;
  // The caller lets through a moment already past, but here it must match exactly, so a late input
  // is a failure. Only the first difference found is reported.
  if (now != in.time) {
    // In clocks too: a replay a few clocks off reads the same to the millisecond.
    what = "its moment was " + seconds(in.time) + " (clock " + std::to_string(in.time) + ", here " +
           std::to_string(now) + ")";
  } else if (pc_.runtime().rand_state() != in.rand) {
    what = "the random numbers differ";
  } else if (screen_.print(pc_.vga()) != in.screen) {
    what = "the screen differs";
  }
  if (!what.empty()) {
    // Does not return: the input is not passed on, and `next_` stays at it. The count in the
    // message starts from one.
    out_of_step(now, "input " + std::to_string(next_ + 1) + " of " + std::to_string(demo_.inputs.size()) + " (" +
                         input_kind_word(in.kind) + "): " + what);
  }
  // Moves on before the machine gets the input, so that whatever the call below leads to finds the
  // following input as the next one, not this one again.
  ++next_;
  look_ahead();
  switch (in.kind) {
    case DemoInput::MOUSE: pc_.input_mouse(in.x, in.y, in.buttons); break;
    case DemoInput::PRESS: pc_.input_key_press(in.key); break;
    case DemoInput::RELEASE: pc_.input_key_release(in.key); break;
    case DemoInput::SCANCODE: pc_.input_scancode(static_cast<uint8_t>(in.key)); break;
    case DemoInput::CLOSE: pc_.request_close(); break;
  }
}

void DemoReplay::out_of_step(Clocks t, const std::string& what) {
  // Set before look_ahead(), which reads it to withdraw the remaining inputs.
  failure_ = "out of step at " + seconds(t) + ", " + what;
  look_ahead();
  throw ProgramExit{STATUS_OUT_OF_STEP};
}

const std::string& DemoReplay::check_end(int status, const std::vector<std::string>& figures,
                                         const std::vector<PlayerFile>& files) {
  // A failure met during the run is kept, as the end state after it would only give a later
  // symptom.
  if (!failure_.empty()) return failure_;
  const DemoEnd& end = demo_.end;
  const Runtime& runtime = pc_.runtime();
  std::string what;
  if (!done()) {
    what = "the program ended before input " + std::to_string(next_ + 1) + " of " +
           std::to_string(demo_.inputs.size());
  } else if (status == STATUS_TIMED_OUT && end.status != STATUS_TIMED_OUT) {
    // A run recorded as timed out itself does not come here; it goes on to the comparisons below.
    what = "the program did not end within a minute of its recorded end";
  } else if (status != end.status) {
    what = "the program ended with status " + std::to_string(status) + ", recorded " + std::to_string(end.status);
  } else if (pc_.now() != end.time) {
    what = "the program ended at another moment than recorded (" + seconds(end.time) + ")";
  } else if (figures != end.figures) {
    what = "the game's figures differ";
  } else if (runtime.rand_state() != end.rand) {
    what = "the random numbers differ";
  } else if (screen_.print(pc_.vga()) != end.screen) {
    what = "the screen differs";
  } else if (fnv1a(runtime.console_output().data(), runtime.console_output().size()) != end.console) {
    what = "the text printed differs";
  } else if (const std::string name = first_other_file(files, end.files); !name.empty()) {
    what = "the player's file " + name + " differs";
  }
  if (!what.empty()) failure_ = "out of step at the end (" + seconds(pc_.now()) + "): " + what;
  look_ahead();
  return failure_;
}

}  // namespace pc
