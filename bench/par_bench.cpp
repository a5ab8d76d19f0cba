// How fast the odds tool plays the game: spins of the game's own run_reels and evaluate_lines on
// the headless host, drawing included, and spins of the fast draw model.
#include <benchmark/benchmark.h>

#include "game/machine.h"
#include "par/fast_spin.h"
#include "par/game_model.h"
#include "par/game_spinner.h"

namespace {

void GameSpins(benchmark::State& state) {
  par::GameSpinner game;
  const par::RunState start = par::start_up_state(1, STRIP_LENGTH);
  game.use_program_generator(start.generator.state);
  game.set_stops(start.stops);
  for (auto _ : state) benchmark::DoNotOptimize(game.spin(0x1F));
  state.counters["spins_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(GameSpins)->MinTime(2.0);

void FastModelSpins(benchmark::State& state) {
  reset_machine_state();
  const par::ReelModel m = par::game_model(HOLD_BACK_DIVISOR);
  const par::FastSpin fast(m, HOLD_BACK_DIVISOR, 0x1F);
  par::RunState s = par::start_up_state(1, STRIP_LENGTH);
  for (auto _ : state) benchmark::DoNotOptimize(fast.spin(s));
  state.counters["spins_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(FastModelSpins);

}  // namespace
