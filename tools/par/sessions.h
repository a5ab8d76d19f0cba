// The generator's long run when a player's coins and collects draw from it too. A session drops
// coins into the 5 mk slot, bets the same lines every spin while the money covers the stake
// (from the credits first, then the winnings, as the line buttons take it), and collects what is
// left of the winnings; credits too few for a stake stay for the next session. Sessions follow
// one another for ever; Brent's method finds the cycle of their start states.
#pragma once

#include <cstdint>

#include "par/fast_spin.h"

namespace par {

struct SessionPlan {
  int coins = 4;  // of 5 mk a session
  int lineSet = 0x1F;
};

struct SessionCycle {
  uint16_t seed = 0;
  int64_t lead = 0, length = 0;  // in sessions
  int64_t spins = 0;             // in one turn of the cycle
  uint64_t draws = 0;
  double rtp = 0;                // money won per money bet over the cycle
};

// A session's start: the run's state and the credits left over from the last session.
struct SessionState {
  RunState run;
  int credits = 0;
  bool operator==(const SessionState& o) const { return run == o.run && credits == o.credits; }
};

struct SessionResult {
  int64_t spins = 0, bet = 0, won = 0;
};

// One session from `s`, which it moves on.
SessionResult play_session(const FastSpin& fast, const SessionPlan& plan, SessionState& s);
SessionCycle session_cycle(const ReelModel& m, int holdBackDivisor, const SessionPlan& plan, uint16_t seed);

}  // namespace par
