// A long recorded game replayed on the headless host beside the same game played plainly, both
// as virtual time per CPU time (goal: the replay within 1.25 times the play's CPU time), the
// replay of a demo of each format version. The game is the demo tests' scripted one with 200
// rounds, the intro skipped.
#include <benchmark/benchmark.h>

#include <map>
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

// The game recorded once in each demo format version (1: byte-wise screen hash, 2: word-wide,
// 3: block-wise), each on its first use.
const demotest::Recording& recording(int format) {
  static std::map<int, demotest::Recording> recordings;
  auto known = recordings.find(format);
  if (known != recordings.end()) return known->second;
  TestFolder folder;
  demotest::put_game_files(folder.path());
  return recordings.emplace(format, demotest::record_game(folder.path(), START_TIME, ARGS, ROUNDS, format))
      .first->second;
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
// the end checked; the argument is the demo's format version.
void ReplayedGame(benchmark::State& state) {
  const demotest::Recording& r = recording(static_cast<int>(state.range(0)));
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
BENCHMARK(ReplayedGame)->Arg(3)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
