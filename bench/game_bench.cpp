// Whole runs of the program on the headless host, as virtual time per CPU time: the scripted
// game of the tests (goal: 10,000 times real time without the intro), its statistics saved on the
// disk or in memory, and the intro with its music (goal: 500 times real time).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/main.h"
#include "game/sprites.h"
#include "game_files.h"
#include "make_assets/assets.h"
#include "platform/headless_host.h"
#include "support/game_controls.h"
#include "support/scripted_game.h"
#include "support/test_folder.h"

namespace {

void report_ratio(benchmark::State& state, double virtualSeconds) {
  state.counters["times_real_time"] = benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
  state.counters["virtual_s_per_run"] = virtualSeconds / static_cast<double>(state.iterations());
}

// The scripted game; with the intro it is the fingerprinted game exactly (3 s of music, Esc). The
// player's folder is on the disk, or in memory (the program's own speed, without the syncs).
void ScriptedGame(benchmark::State& state) {
  const bool withIntro = state.range(0) != 0;
  const TestFolder* folder = state.range(1) != 0 ? game_folder_in_memory() : &game_folder();
  if (!folder) {
    state.SkipWithError("no folder in memory (/dev/shm) here");
    return;
  }
  const std::vector<std::string> args = withIntro ? std::vector<std::string>{} : std::vector<std::string>{"/G"};
  double virtualSeconds = 0;
  for (auto _ : state) {
    pc::HeadlessHost m;
    m.pc().files().set_working_folder(folder->path());
    m.pc().runtime().set_start_time(852076801);
    gametest::script_whole_game(m, [](pc::HeadlessHost&) {}, withIntro);
    if (m.run_program(karmu_main, args) != 0) state.SkipWithError("the game did not end normally");
    virtualSeconds += pc::ms_from_clocks(m.now()) / 1000.0;
  }
  report_ratio(state, virtualSeconds);
}
BENCHMARK(ScriptedGame)->ArgNames({"intro", "in_memory"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// The intro with the whole tune, from the start of the program until the sprite sheet is cut
// (the first step after the intro); then the window is closed.
void IntroWithMusic(benchmark::State& state) {
  double virtualSeconds = 0;
  for (auto _ : state) {
    pc::HeadlessHost m;
    m.pc().files().set_working_folder(game_folder().path());
    m.pc().runtime().set_start_time(852076801);
    gametest::watch(
        m, [] { return symbolSprites[9] != nullptr; }, [](pc::HeadlessHost& hm) { hm.pc().request_close(); },
        [] { return false; }, 10);
    m.run_program(karmu_main, {});
    virtualSeconds += pc::ms_from_clocks(m.now()) / 1000.0;
  }
  report_ratio(state, virtualSeconds);
}
BENCHMARK(IntroWithMusic)->Unit(benchmark::kMillisecond);

}  // namespace
