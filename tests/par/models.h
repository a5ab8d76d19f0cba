// Reel models for the tests: ones small enough to work out by hand, and the game's own.
#pragma once

#include "game/machine.h"
#include "par/game_model.h"
#include "par/reel_model.h"

namespace partest {

// Two positions a reel; every frame stops the leftmost turning reel (stop odds 1), so reels 0
// and 1 each move exactly one position. Lines 1..4 (bits 1..4) pay `bigWin` when reel 2 rests at
// position 0; line 0 alone pays `smallWin` there. Row 0 pays bigWin, row 1 smallWin.
inline par::ReelModel two_position_model(double holdBackOdds, int bigWin = 20, int smallWin = 4) {
  return par::build_model(
      2, 1.0, holdBackOdds, 10, {bigWin, smallWin},
      [=](int lineSet, const par::Stops& s) {
        if (s.p[2] != 0) return 0;
        return (lineSet & ~1) ? bigWin : smallWin;
      },
      [](int line, const par::Stops& s) { return s.p[2] != 0 ? par::NO_ROW : line == 0 ? 1 : 0; });
}

// The game's own model, built once for all the tests that need it.
inline const par::ReelModel& game_reel_model() {
  static const par::ReelModel model = [] {
    reset_machine_state();
    return par::game_model(HOLD_BACK_DIVISOR);
  }();
  return model;
}

}  // namespace partest
