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
#include "platform/web/page_host.h"

namespace {

// The status of a replay whose demo was refused or which went out of step (as karmu_replay's).
constexpr int STATUS_DEMO_REFUSED = 2;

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

}  // namespace

extern "C" {

// Runs the game in `folder` with the arguments given one a line; returns its exit status (or
// PageHost::STATUS_BUSY while a game is already running).
EMSCRIPTEN_KEEPALIVE int karmu_play(const char* folder, const char* args) {
  pc::PageHost& m = page_host();
  if (m.playing()) return pc::PageHost::STATUS_BUSY;
  m.pc().files().set_working_folder(folder ? folder : "/");
  return m.play(karmu_main, lines(args));
}

// The money of the run in progress (or of the last one), in and out, for the page's journal.
EMSCRIPTEN_KEEPALIVE int karmu_money_in() { return machineState.moneyIn; }
EMSCRIPTEN_KEEPALIVE int karmu_money_out() { return machineState.moneyOut; }

// As karmu_play, with a recorder watching: the demo of the run (the page's DOS folder holds both
// the game's files and the statistics) is kept for karmu_demo.
EMSCRIPTEN_KEEPALIVE int karmu_record(const char* folder, const char* args) {
  pc::PageHost& m = page_host();
  if (m.playing()) return pc::PageHost::STATUS_BUSY;
  const std::string dir = folder ? folder : "/";
  pc::Demo start;
  start.args = lines(args);
  start.data = pc::data_prints(dir, game_data_files());
  start.files = pc::player_files(dir, game_player_files());
  m.pc().files().set_working_folder(dir);
  pc::DemoRecorder recorder(m.pc(), start);
  const int status = m.play(karmu_main, start.args);
  recorder.finish(status, game_outcome(), pc::player_files(dir, game_player_files()));
  demo_text() = pc::format_demo(recorder.demo());
  return status;
}

// Plays the demo `text` with the checks of karmu_replay, in a folder of its own (the data files
// copied from `folder`; the player's statistics are not touched). Returns the run's status, or
// STATUS_DEMO_REFUSED when the demo is refused or the run leaves it (karmu_replay_failure says why).
EMSCRIPTEN_KEEPALIVE int karmu_replay(const char* folder, const char* text) {
  pc::PageHost& m = page_host();
  if (m.playing()) return pc::PageHost::STATUS_BUSY;
  std::string& why = replay_failure();
  pc::Demo demo;
  pc::ReplayFolder scratch;
  why = pc::set_up_replay_of_text(text ? text : "", folder ? folder : "/", demo, scratch);
  if (!why.empty()) return STATUS_DEMO_REFUSED;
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
// pad's buttons as the control input's PadButton bits.
EMSCRIPTEN_KEEPALIVE void karmu_pad(double stickX, double stickY, unsigned buttons) {
  page_host().pad(stickX, stickY, buttons);
}

// The machine's figures, a JSON object (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* karmu_figures() {
  static std::string text;
  text = page_host().figures();
  return text.c_str();
}
}
