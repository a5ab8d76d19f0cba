// Whole games recorded on the headless host for the demo tests: the generated game files in a
// folder, a scripted game with a recorder watching, and the figures the run ended with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/outcome.h"
#include "platform/demo/demo.h"
#include "platform/demo/replay_host.h"
#include "support/test_folder.h"

namespace demotest {

// The six pictures and the tune, generated once per test program and copied into `folder`.
void put_game_files(const std::filesystem::path& folder);

struct Recording {
  pc::Demo demo;
  int status = 0;
  std::string statistics;  // the statistics file after the game
  std::vector<std::string> figures;
};

// Plays a scripted game in `folder` (which must hold the game files) and records it: Esc ends the
// intro unless `args` skip it, then `rounds` rounds of a 5 mk coin, five bets, a spin and a click
// beside the controls, a collect, both pages, and the quit button. The demo is of format version
// `format`.
Recording record_game(const std::filesystem::path& folder, int64_t startTime,
                      const std::vector<std::string>& args = {}, int rounds = 3,
                      int format = pc::DEMO_FORMAT_VERSION);

// The same game played without a recorder; returns its exit status. `m` is set up by the caller
// (working folder, start time).
int play_game(pc::HeadlessHost& m, const std::vector<std::string>& args = {}, int rounds = 3);

// A recorded game (started at 852076801, the intro ended by Esc) in a folder of its own: the game
// files and the demo in "game.demo".
struct RecordedFolder {
  TestFolder folder;
  Recording recording;
  std::string demoFile;
  explicit RecordedFolder(int rounds);
};

// The game as a replay sees it.
pc::ReplayedProgram replayed_game();

// Replays `demo` in a fresh folder made from `dataFolder`; "" when it was the same game to the end.
std::string replay(const pc::Demo& demo, const std::filesystem::path& dataFolder);

}  // namespace demotest
