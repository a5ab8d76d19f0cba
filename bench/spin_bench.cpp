// CPU cost of one spin with no animation delay (goal: 10,000 spins or more a CPU second): the
// reels turn and stop and the lines are read, on the machine drawn from the generated pictures.
// The presentation of a win (the counting up, its tones and waits) is not part of the spin.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>

#include "game/machine.h"
#include "game/main.h"
#include "game/spin.h"
#include "game/sprites.h"
#include "gfx/draw.h"
#include "gfx/pcx.h"
#include "make_assets/assets.h"
#include "platform/headless_host.h"
#include "support/test_folder.h"

namespace {

// The machine as start-up leaves it: sprites cut, picture A with the reels on the screen.
void set_up_host(pc::HeadlessHost& m, const TestFolder& folder) {
  m.pc().files().set_working_folder(folder.path());
  m.set_time_limit(UINT64_MAX);  // a long run of spins takes hours of virtual time
  reset_program_state();
  set_mode_13h();
  if (load_pcx("KARMU_B.PCX") != 0 || cut_sheet_sprites() != 0 || load_pcx("KARMU_A.PCX") != 0) {
    throw std::runtime_error("the machine could not be set up");
  }
  MachineState& s = machineState;
  for (int16_t r = 0; r < REEL_COUNT; ++r) draw_reel(r, s.reelStops[r], 0, 3, 255);
  s.speedDelay = 0;
  for (auto& bet : s.lineBets) bet = 1;  // all five lines bet, so that the hold-back is tried
}

void SpinNoDelay(benchmark::State& state) {
  TestFolder folder;
  if (art::write_game_assets(folder.path()) != 0) {
    state.SkipWithError("the game files could not be written");
    return;
  }
  pc::HeadlessHost m;
  set_up_host(m, folder);
  int64_t wins = 0;
  for (auto _ : state) {
    run_reels();
    wins += evaluate_lines(1) > 0;
    m.pc().speaker().forget_before(m.now());  // the tones of earlier spins are not kept
  }
  state.counters["spins_per_cpu_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["win_share"] = static_cast<double>(wins) / static_cast<double>(state.iterations());
}
BENCHMARK(SpinNoDelay)->Unit(benchmark::kMicrosecond);

}  // namespace
