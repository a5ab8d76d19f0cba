// CPU cost of one spin with no animation delay (goal: 30,000 spins or more a CPU second): the
// reels turn and stop and the lines are read, on the machine drawn from the generated pictures.
// The presentation of a win (the counting up, its tones and waits) is not part of the spin.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "make_assets/assets.h"
#include "spin_machine.h"

namespace {

void SpinNoDelay(benchmark::State& state) {
  TestFolder folder;
  if (art::write_game_assets(folder.path()) != 0) {
    state.SkipWithError("the game files could not be written");
    return;
  }
  pc::HeadlessHost m;
  spinbench::set_up_machine(m, folder);
  int64_t wins = 0;
  for (auto _ : state) wins += spinbench::spin_once(m);
  state.counters["spins_per_cpu_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["win_share"] = static_cast<double>(wins) / static_cast<double>(state.iterations());
}
BENCHMARK(SpinNoDelay)->Unit(benchmark::kMicrosecond);

}  // namespace
