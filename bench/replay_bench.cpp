// A long recorded game replayed on the headless host beside the same game played plainly, both
// as virtual time per CPU time (goal: the replay within 1.25 times the play's CPU time), the
// replay of a demo of each format version, and the goal's ratio from the best of plays and
// replays taken in turn. The game is the demo tests' scripted one with 200 rounds, the intro skipped.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <limits>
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

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A run's virtual seconds, and the CPU time of what was timed.
struct Run {
  double virtualSeconds = 0;
  double cpuMs = 0;
};

// The game played plainly in a folder of its own. Only the play is timed.
Run play_once(benchmark::State& state) {
  state.PauseTiming();
  TestFolder folder;
  demotest::put_game_files(folder.path());
  state.ResumeTiming();
  const double start = thread_cpu_ms();
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder.path());
  m.pc().runtime().set_start_time(START_TIME);
  if (demotest::play_game(m, ARGS, ROUNDS) != 0) state.SkipWithError("the game did not end normally");
  return {pc::ms_from_clocks(m.now()) / 1000.0, thread_cpu_ms() - start};
}

// The replay as karmu_replay runs it: the folder prepared from the data files, every input and
// the end checked. Only the replay is timed.
Run replay_once(benchmark::State& state, const pc::Demo& demo) {
  state.PauseTiming();
  TestFolder folder;
  const std::string prepared = pc::prepare_replay_folder(demo, data_folder().path(), folder.path());
  state.ResumeTiming();
  const double start = thread_cpu_ms();
  pc::ReplayHost m(demo);
  const std::string failure = prepared.empty() ? m.play(demotest::replayed_game(), folder.path()) : prepared;
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  return {pc::ms_from_clocks(m.now()) / 1000.0, thread_cpu_ms() - start};
}

void PlayedGame(benchmark::State& state) {
  double virtualSeconds = 0;
  for (auto _ : state) virtualSeconds += play_once(state).virtualSeconds;
  report(state, virtualSeconds);
}
BENCHMARK(PlayedGame)->Unit(benchmark::kMillisecond);

// The argument is the demo's format version.
void ReplayedGame(benchmark::State& state) {
  const demotest::Recording& r = recording(static_cast<int>(state.range(0)));
  double virtualSeconds = 0;
  for (auto _ : state) virtualSeconds += replay_once(state, r.demo).virtualSeconds;
  state.counters["inputs"] = static_cast<double>(r.demo.inputs.size());
  report(state, virtualSeconds);
}
BENCHMARK(ReplayedGame)->Arg(3)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

// The goal's figure: plays and replays of the recording (the present format version) taken in
// turn, TURNS of each an iteration, each by its own CPU time. The ratio is of the best play and
// the best replay: the machine's speed moves within a run (other programs, its clock), and the
// best of each is the one it slowed least.
void ReplayAgainstPlay(benchmark::State& state) {
  constexpr int TURNS = 15;
  const demotest::Recording& r = recording(pc::DEMO_FORMAT_VERSION);
  double bestPlayMs = std::numeric_limits<double>::infinity(), bestReplayMs = bestPlayMs;
  for (auto _ : state) {
    for (int turn = 0; turn < TURNS; ++turn) {
      bestPlayMs = std::min(bestPlayMs, play_once(state).cpuMs);
      bestReplayMs = std::min(bestReplayMs, replay_once(state, r.demo).cpuMs);
    }
  }
  state.counters["play_cpu_ms"] = bestPlayMs;
  state.counters["replay_cpu_ms"] = bestReplayMs;
  state.counters["replay_per_play"] = bestReplayMs / bestPlayMs;
}
BENCHMARK(ReplayAgainstPlay)->Unit(benchmark::kMillisecond);

}  // namespace
