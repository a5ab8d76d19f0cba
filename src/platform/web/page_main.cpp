// The game for players in a web page: the program on the page host, in the page's DOS
// folder. The page calls karmu_play for every run and reads karmu_figures for its tests.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "game/machine.h"
#include "game/main.h"
#include "platform/web/page_host.h"

namespace {

pc::PageHost& page_host() {
  static pc::PageHost m;
  return m;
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

// The machine's figures, a JSON object (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* karmu_figures() {
  static std::string text;
  text = page_host().figures();
  return text.c_str();
}
}
