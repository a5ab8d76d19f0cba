// A player's bankroll: starts with some money and bets the same lines every spin, 1 mk a line,
// for as long as the money covers the stake.
#pragma once

#include <cstdint>
#include <vector>

#include "par/reel_model.h"

namespace par {

struct BankrollPlan {
  int money = 20;
  int lineSet = 0x1F;
  int target = 40;  // "doubled": the money reaches this at some moment
};

// The exact odds of ever doubling, from the chain: the stops start as start-up leaves them (each
// reel evenly at random) and the money is followed spin by spin until it is below the stake or at
// the target.
struct ExactDoubling {
  double doubled = 0;  // reaches the target
  double ruined = 0;   // runs out first
  int spins = 0;       // spins followed until the money still in play was under 1e-13
};
ExactDoubling exact_doubling(const ReelModel& m, const BankrollPlan& plan);

// How long the money lasts, over many players.
struct PlayerRuns {
  int64_t players = 0;
  double doubledShare = 0;
  double meanSpins = 0;
  std::vector<int64_t> spinsLasted;  // every player's, sorted
  int64_t quantile(double q) const;
  double share_lasting(int64_t spins) const;  // players who made at least this many spins
};

// Players with an ideal generator, each with its own, through the fast draw model.
PlayerRuns ideal_players(const ReelModel& m, int holdBackDivisor, const BankrollPlan& plan, int64_t players,
                         uint64_t seed);
// One player for every start-up seed 0..65535 of the program's own generator, who drops the money
// in as 5 mk coins before the first spin (their draws counted).
PlayerRuns seed_players(const ReelModel& m, int holdBackDivisor, const BankrollPlan& plan);

}  // namespace par
