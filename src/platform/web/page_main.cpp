// The game for players in a web page: the program on the page host, in the page's DOS folder.
// The page calls karmu_play (karmu_record to record the run, karmu_replay to play a demo) for
// every run and reads karmu_figures for its tests. The page's language setting comes among a
// run's arguments as "--lang fi|en"; it is taken off them, as the window's options are.
#include <emscripten/emscripten.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/machine.h"
#include "game/main.h"
#include "game/outcome.h"
#include "platform/demo/recorder.h"
#include "platform/demo/replay_host.h"
#include "platform/port/game_folders.h"
#include "platform/port/options.h"
#include "platform/web/page.h"
#include "platform/web/page_host.h"

namespace {

// The status of a replay whose demo was refused or which went out of step (as karmu_replay's).
constexpr int STATUS_DEMO_REFUSED = 2;

pc::PageHost& page_host() {
  static pc::PageHost m;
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

// The machine's language in the latest run: "fi" or "en".
std::string& language_in_effect() {
  static std::string language = "fi";
  return language;
}

void say(const std::string& text) { page_console(text.data(), static_cast<int>(text.size()), 1); }

// Takes "--lang LANG" or "--lang=LANG" off `args` (words after "--" are the game's) into `lang`;
// false, with the reason, when LANG is neither fi nor en.
bool take_language(std::vector<std::string>& args, std::string& lang, std::string& why) {
  static const std::string OPTION = "--lang";
  for (size_t i = 0; i < args.size() && args[i] != "--";) {
    if (args[i] != OPTION && args[i].rfind(OPTION + "=", 0) != 0) {
      ++i;
      continue;
    }
    const bool joined = args[i] != OPTION;
    if (!joined && i + 1 == args.size()) {
      why = "karmu: --lang takes fi or en\n";
      return false;
    }
    const std::string value = joined ? args[i].substr(OPTION.size() + 1) : args[i + 1];
    if (value != "fi" && value != "en") {
      why = "karmu: --lang takes fi or en, not \"" + value + "\"\n";
      return false;
    }
    lang = value;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + (joined ? 1 : 2)));
  }
  return true;
}

// The pictures read before the Finnish ones: the English layer of `folder` when English is asked
// for and the page holds its pictures, else none (said on the console).
void choose_language(pc::PageHost& m, const std::filesystem::path& folder, const std::string& lang) {
  const std::filesystem::path english = folder / pc::ENGLISH_FOLDER;
  const bool found = lang == "en" && pc::holds_pictures(english);
  m.pc().files().set_language_folder(found ? english : std::filesystem::path());
  language_in_effect() = found ? "en" : "fi";
  if (lang == "en" && !found) say("karmu: the page holds no English pictures: the machine is in Finnish\n");
}

}  // namespace

extern "C" {

// Runs the game in `folder` with the arguments given one a line; returns its exit status (or
// PageHost::STATUS_BUSY while a game is already running, STATUS_BAD_OPTIONS for a bad --lang).
EMSCRIPTEN_KEEPALIVE int karmu_play(const char* folder, const char* args) {
  pc::PageHost& m = page_host();
  if (m.playing()) return pc::PageHost::STATUS_BUSY;
  std::vector<std::string> words = lines(args);
  std::string lang;
  std::string why;
  if (!take_language(words, lang, why)) {
    say(why);
    return pc::STATUS_BAD_OPTIONS;
  }
  const std::string dir = folder ? folder : "/";
  choose_language(m, dir, lang);
  m.pc().files().set_working_folder(dir);
  return m.play(karmu_main, words);
}

// The machine's language in the latest run, "fi" or "en".
EMSCRIPTEN_KEEPALIVE const char* karmu_language() { return language_in_effect().c_str(); }

// The money of the run in progress (or of the last one), in and out, for the page's journal.
EMSCRIPTEN_KEEPALIVE int karmu_money_in() { return machineState.moneyIn; }
EMSCRIPTEN_KEEPALIVE int karmu_money_out() { return machineState.moneyOut; }

// As karmu_play, with a recorder watching: the demo of the run (the page's DOS folder holds both
// the game's files and the statistics) is kept for karmu_demo. A demo plays on the Finnish
// machine: --lang en is refused.
EMSCRIPTEN_KEEPALIVE int karmu_record(const char* folder, const char* args) {
  pc::PageHost& m = page_host();
  if (m.playing()) return pc::PageHost::STATUS_BUSY;
  const std::string dir = folder ? folder : "/";
  pc::Demo start;
  start.args = lines(args);
  std::string lang;
  std::string why;
  if (!take_language(start.args, lang, why) || lang == "en") {
    say(why.empty() ? "karmu: a demo is recorded on the Finnish machine: --lang en is refused\n" : why);
    return pc::STATUS_BAD_OPTIONS;
  }
  choose_language(m, dir, "fi");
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
  choose_language(m, scratch.path(), "fi");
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

// The machine's figures, a JSON object (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* karmu_figures() {
  static std::string text;
  text = page_host().figures();
  return text.c_str();
}
}
