// The game for players in a web page: the program on the page host, in the page's DOS folder.
// The page calls karmu_play (karmu_record to record the run, karmu_replay to play a demo) for
// every run and reads karmu_figures for its tests.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "game/machine.h"
#include "game/main.h"
#include "game/outcome.h"
#include "platform/demo/recorder.h"
#include "platform/demo/replay_host.h"
#include "platform/port/panel_controls.h"
#include "platform/realtime/control_input.h"
#include "platform/web/page_files.h"
#include "platform/web/page_host.h"

namespace {

// The status of a replay whose demo was refused or which went out of step (as karmu_replay's).
constexpr int STATUS_DEMO_REFUSED = 2;
// The status of a run refused for its options or for a file that could not be made.
constexpr int STATUS_NOT_STARTED = 2;

pc::PageHost& page_host() {
  static pc::PageHost m;
  static const bool controlsSet = [] {
    m.set_controls(pc::panel_controls(), pc::panel_listening_check());
    return true;
  }();
  (void)controlsSet;
  return m;
}

std::string& demo_text() {
  static std::string text;
  return text;
}

std::string& replay_failure() {
  static std::string text;
  return text;
}

// The arguments, one a line.
std::vector<std::string> lines(const char* text) {
  std::vector<std::string> out;
  std::string line;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p != '\n') {
      line += *p;
    } else if (!line.empty()) {
      out.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// The run's arguments without the language option; "" and `english` set, or why they are refused
// (said on the page's console).
std::string run_arguments(const char* text, std::vector<std::string>& args, bool& english) {
  args = lines(text);
  std::string why = page::take_language(args, english);
  if (!why.empty()) {
    why = "karmu: " + why + "\n";
    page_host().console(why.data(), why.size(), true);
  }
  return why;
}

// Whether the latest run (or the one in progress) is on the English machine.
bool& english_run() {
  static bool english = false;
  return english;
}

}  // namespace

extern "C" {

// Runs the game with `folder` the player's (the statistics) and the arguments given one a line
// ("--lang fi|en" among them chooses the machine); returns its exit status (or
// PageHost::STATUS_BUSY while a game is already running).
EMSCRIPTEN_KEEPALIVE int karmu_play(const char* folder, const char* args) {
  pc::PageHost& m = page_host();
  if (m.playing()) return pc::PageHost::STATUS_BUSY;
  std::vector<std::string> argv;
  bool english = false;
  if (!run_arguments(args, argv, english).empty()) return STATUS_NOT_STARTED;
  page::prepare_run(m.pc().files(), folder ? folder : "/", english);
  english_run() = english;
  return m.play(karmu_main, argv);
}

// The machine's language in the latest run, "fi" or "en".
EMSCRIPTEN_KEEPALIVE const char* karmu_language() { return english_run() ? "en" : "fi"; }

// The money of the run in progress (or of the last one), in and out, for the page's journal.
EMSCRIPTEN_KEEPALIVE int karmu_money_in() { return machineState.moneyIn; }
EMSCRIPTEN_KEEPALIVE int karmu_money_out() { return machineState.moneyOut; }

// As karmu_play, with a recorder watching: the demo of the run is kept for karmu_demo. Demos play on
// the Finnish machine (a demo holds the prints of its data files), as the window's do: English is
// refused.
EMSCRIPTEN_KEEPALIVE int karmu_record(const char* folder, const char* args) {
  pc::PageHost& m = page_host();
  if (m.playing()) return pc::PageHost::STATUS_BUSY;
  const std::string dir = folder ? folder : "/";
  pc::Demo start;
  bool english = false;
  if (!run_arguments(args, start.args, english).empty()) return STATUS_NOT_STARTED;
  if (english) {
    const std::string why = "karmu: --lang en and recording exclude each other: demos play on the Finnish machine\n";
    m.console(why.data(), why.size(), true);
    return STATUS_NOT_STARTED;
  }
  if (!page::make_all_files(false)) return STATUS_NOT_STARTED;
  start.data = pc::data_prints(page::data_folder(), game_data_files());
  start.files = pc::player_files(dir, game_player_files());
  page::prepare_run(m.pc().files(), dir, false);
  english_run() = false;
  pc::DemoRecorder recorder(m.pc(), start);
  const int status = m.play(karmu_main, start.args);
  recorder.finish(status, game_outcome(), pc::player_files(dir, game_player_files()));
  demo_text() = pc::format_demo(recorder.demo());
  return status;
}

// Plays the demo `text` with the checks of karmu_replay, in a folder of its own (the data files
// copied from the page's; the player's statistics are not touched). Returns the run's status, or
// STATUS_DEMO_REFUSED when the demo is refused or the run leaves it (karmu_replay_failure says why).
EMSCRIPTEN_KEEPALIVE int karmu_replay(const char* /* the player's folder */, const char* text) {
  pc::PageHost& m = page_host();
  if (m.playing()) return pc::PageHost::STATUS_BUSY;
  std::string& why = replay_failure();
  pc::Demo demo;
  pc::ReplayFolder scratch;
  if (!page::make_all_files(false)) {
    why = "the game's files could not be made";
    return STATUS_DEMO_REFUSED;
  }
  why = pc::set_up_replay_of_text(text ? text : "", page::data_folder(), demo, scratch);
  if (!why.empty()) return STATUS_DEMO_REFUSED;
  // On the Finnish machine whatever the run before was, in the replay's own folder.
  page::prepare_run(m.pc().files(), scratch.path(), false);
  english_run() = false;
  // The page's own runs keep the call cost they had.
  const pc::Clocks callCost = m.pc().scheduler().call_cost();
  pc::start_as_recorded(m.pc(), demo, scratch.path());
  pc::DemoReplay replay(m.pc(), demo);
  m.play_back(&replay);
  const int status = m.play(karmu_main, demo.args);
  m.play_back(nullptr);
  m.pc().scheduler().set_call_cost(callCost);
  why = replay.check_end(status, game_outcome(), pc::player_files(scratch.path(), game_player_files()));
  return why.empty() ? status : STATUS_DEMO_REFUSED;
}

// Why the last replay was refused or left its demo ("" when it was the recorded game).
EMSCRIPTEN_KEEPALIVE const char* karmu_replay_failure() { return replay_failure().c_str(); }

// The demo of the last recorded run ("" before the first); valid until the next run is recorded.
EMSCRIPTEN_KEEPALIVE const char* karmu_demo() { return demo_text().c_str(); }

// One reading of the page's game pads (gamepad.js): the first pad's stick, each -1..1, and every
// pad's buttons as the control input's PadButton bits. Returns 1 when the reading moves the
// pointer (the page then hands over every reading), 0 when not.
EMSCRIPTEN_KEEPALIVE int karmu_pad(double stickX, double stickY, unsigned buttons) {
  page_host().pad(stickX, stickY, buttons);
  return pc::ControlInput::moves_pointer(stickX, stickY, buttons) ? 1 : 0;
}

// The machine's figures, a JSON object (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* karmu_figures() {
  static std::string text;
  text = page_host().figures();
  return text.c_str();
}
}
