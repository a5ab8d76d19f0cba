// A long recorded game replayed on the headless host beside the same game played plainly, both
// as virtual time per CPU time (goal: the replay within 1.25 times the play's CPU time). The game
// is the demo tests' scripted one with 200 rounds, the intro skipped.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "demo/demo_game.h"
#include "support/test_folder.h"

namespace {

constexpr int ROUNDS = 200;
constexpr int64_t START_TIME = 852076801;
const std::vector<std::string> ARGS = {"/G"};

const TestFolder& data_folder() {
  static TestFolder folder;
  static const bool filled = (demotest::put_game_files(folder.path()), true);
  (void)filled;
  return folder;
}

const demotest::Recording& recording() {
  static const demotest::Recording r = [] {
    TestFolder folder;
    demotest::put_game_files(folder.path());
    return demotest::record_game(folder.path(), START_TIME, ARGS, ROUNDS);
  }();
  return r;
}

void report(benchmark::State& state, double virtualSeconds) {
  state.counters["times_real_time"] = benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
  state.counters["virtual_s_per_run"] = virtualSeconds / static_cast<double>(state.iterations());
}

void PlayedGame(benchmark::State& state) {
  double virtualSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TestFolder folder;
    demotest::put_game_files(folder.path());
    state.ResumeTiming();
    pc::HeadlessHost m;
    m.pc().files().set_working_folder(folder.path());
    m.pc().runtime().set_start_time(START_TIME);
    if (demotest::play_game(m, ARGS, ROUNDS) != 0) state.SkipWithError("the game did not end normally");
    virtualSeconds += pc::ms_from_clocks(m.now()) / 1000.0;
  }
  report(state, virtualSeconds);
}
BENCHMARK(PlayedGame)->Unit(benchmark::kMillisecond);

// The replay as karmu_replay runs it: the folder prepared from the data files, every input and
// the end checked.
void ReplayedGame(benchmark::State& state) {
  const demotest::Recording& r = recording();
  double virtualSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TestFolder folder;
    const std::string prepared = pc::prepare_replay_folder(r.demo, data_folder().path(), folder.path());
    state.ResumeTiming();
    pc::ReplayHost m(r.demo);
    const std::string failure = prepared.empty() ? m.play(demotest::replayed_game(), folder.path()) : prepared;
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    virtualSeconds += pc::ms_from_clocks(m.now()) / 1000.0;
  }
  state.counters["inputs"] = static_cast<double>(r.demo.inputs.size());
  report(state, virtualSeconds);
}
BENCHMARK(ReplayedGame)->Unit(benchmark::kMillisecond);

}  // namespace
