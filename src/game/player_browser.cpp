// The game for players in a web page: the program on the browser machine, in the page's DOS
// folder. The page calls karmu_play (or karmu_record) for every run and reads karmu_figures for
// its tests.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "game/main.h"
#include "game/outcome.h"
#include "platform/demo/recorder.h"
#include "platform/web/browser_machine.h"

namespace {

pc::BrowserMachine& machine() {
  static pc::BrowserMachine m;
  return m;
}

std::string& demo_text() {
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
// BrowserMachine::STATUS_BUSY while a game is already running).
EMSCRIPTEN_KEEPALIVE int karmu_play(const char* folder, const char* args) {
  pc::BrowserMachine& m = machine();
  if (m.playing()) return pc::BrowserMachine::STATUS_BUSY;
  m.pc().files().set_working_folder(folder ? folder : "/");
  return m.play(karmu_main, lines(args));
}

// As karmu_play, with a recorder watching: the demo of the run (the page's DOS folder holds both
// the game's files and the statistics) is kept for karmu_demo.
EMSCRIPTEN_KEEPALIVE int karmu_record(const char* folder, const char* args) {
  pc::BrowserMachine& m = machine();
  if (m.playing()) return pc::BrowserMachine::STATUS_BUSY;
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

// The demo of the last recorded run ("" before the first); valid until the next run is recorded.
EMSCRIPTEN_KEEPALIVE const char* karmu_demo() { return demo_text().c_str(); }

// The machine's figures, a JSON object (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* karmu_figures() {
  static std::string text;
  text = machine().figures();
  return text.c_str();
}
}
