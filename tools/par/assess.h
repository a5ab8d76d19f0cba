// The program's generator assessed as a test lab would: the counts of each reel's stops and
// resting positions over the whole cycle of the run with all five lines bet, against the ideal
// odds with a chi-square; the correlation of consecutive spins and of the reels within a spin,
// and runs, against an ideal generator's run of the same length; what a player can know from
// the seeding; and a standard battery over the raw draws (battery.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "par/battery.h"
#include "par/cycle.h"
#include "par/exact.h"

namespace par {

struct ChiSquare {
  std::string what;
  std::vector<int64_t> counts;
  std::vector<double> expected;
  double statistic = 0;
  int freedom = 0;
  double p = 0;
  double idealP = -1;  // the same test on an ideal generator's run of as many spins; -1 not made
};

// A figure of the cycle against the same figure of an ideal generator's run of as many spins.
struct Compared {
  std::string what;
  double value = 0, ideal = 0;
  double z = 0, p = 0;  // the difference in units of its spread, and the two-sided odds of one as large
};

struct Predictability {
  int64_t seeds = 65536;
  int64_t distinctStarts = 0;   // different reel positions after start-up
  double meanSeedsSharingStart = 0;  // for a seed, how many seeds give the same start positions
  int64_t mostSeedsSharingStart = 0;
  double knownAfterOneSpin = 0;  // seeds told apart by the start and the first spin's rest
  double knownAfterTwoSpins = 0;
};

struct Assessment {
  uint16_t seed = 0;
  int lineSet = 0;
  int64_t lead = 0, spins = 0;  // spins before the cycle, and in it
  std::vector<ChiSquare> positions;  // each reel's resting position
  std::vector<ChiSquare> stops;      // the frames reels 0 and 1 turn before their stop
  std::vector<Compared> compared;    // correlations and runs
  Predictability predictability;
  BatteryRun battery;
};

Assessment assess_generator(const ReelModel& m, int holdBackDivisor, const ExactSet& exact, const CycleFigures& cycle);
Predictability predictability(const ReelModel& m, int holdBackDivisor, int lineSet);
// The chi-square of counts whose spins follow a Markov chain at rest: the counts' asymptotic
// covariance from the chain, the quadratic form over all categories but the last.
ChiSquare chain_chi_square(const std::vector<int64_t>& counts, const std::vector<double>& expectedShare,
                           const std::vector<double>& covariance);

}  // namespace par
