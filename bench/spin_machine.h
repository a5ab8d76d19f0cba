// The machine for counting spins (spin_bench, callgrind/spin_count): as start-up leaves it, the
// sprites cut from the generated pictures and picture A with the reels on the screen, no
// animation delay, all five lines bet so that the hold-back is tried.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "game/machine.h"
#include "game/main.h"
#include "game/spin.h"
#include "game/sprites.h"
#include "gfx/draw.h"
#include "gfx/pcx.h"
#include "platform/headless_host.h"
#include "support/test_folder.h"

namespace spinbench {

inline void set_up_machine(pc::HeadlessHost& m, const TestFolder& folder) {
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
  for (auto& bet : s.lineBets) bet = 1;
}

// One spin as the benchmark counts it: the reels turn and stop and the lines are read; the
// tones are not kept. Returns whether the lines pay.
inline bool spin_once(pc::HeadlessHost& m) {
  run_reels();
  const bool win = evaluate_lines(1) > 0;
  m.pc().speaker().forget_before(m.now());
  return win;
}

}  // namespace spinbench
