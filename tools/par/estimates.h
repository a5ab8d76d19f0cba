// The figures of a run of spins, each with a 95 % confidence interval.
//
// Consecutive spins are not independent (each starts where the last one rested), so the
// intervals of means come from batch means: the run is cut into 100 batches, and the spread of
// the batch means gives the interval (Student's t, 99 degrees of freedom). Shares of rare
// outcomes are given at least the Wilson score interval of their count, which stays honest when
// a batch sees the outcome only a few times or not at all.
#pragma once

#include <cstdint>
#include <vector>

#include "par/exact.h"
#include "par/reel_model.h"
#include "par/simulation.h"

namespace par {

struct Estimate {
  double value = 0, low = 0, high = 0;
  bool holds(double exact) const { return exact >= low && exact <= high; }
};

struct EstimatedFigures {
  int lineSet = 0;
  int64_t spins = 0;
  Estimate rtp, hitRate, bigWinRate, sd;
  std::vector<Estimate> winShares;  // in the order of the exact figures' wins
  std::vector<Estimate> rowHits;
  // The running RTP after a growing number of spins (about 60 points, evenly on a log scale).
  std::vector<std::pair<int64_t, double>> runningRtp;
  // Spins whose win is not the win the model gives for where the reels rest.
  int64_t winMismatches = 0;
};

constexpr int BATCHES = 100;
constexpr int64_t MIN_SPINS = 1000;

// The figures of the records of a line set; the exact figures give the list of possible wins.
EstimatedFigures estimate(const ReelModel& m, const Figures& exact, const std::vector<SpinRecord>& records);

}  // namespace par
