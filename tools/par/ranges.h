// Runs of a few spins from start-up with an ideal generator, through the fast draw model: the
// RTP's quantiles after 1 000 and 10 000 spins, where the normal approximation is rough, and the
// spin's length as it is seen.
#pragma once

#include <cstdint>
#include <vector>

#include "par/reel_model.h"

namespace par {

struct SimulatedRange {
  int64_t spins = 0, runs = 0;
  double low90 = 0, high90 = 0, low95 = 0, high95 = 0;  // the RTP's 5/95 % and 2.5/97.5 % points
  double below = 0;  // runs whose RTP fell under the normal approximation's 95 % range
  double above = 0;  // and over it
};

struct SeenSpins {
  int64_t spins = 0;
  double meanFrames = 0;
  int longest = 0;                // frames
  int frames999 = 0;              // 99.9 % of spins take at most this many frames
  double refusedShare = 0;        // spins with at least one stop refused
  double refusalsPerSpin = 0;
};

struct RangeRuns {
  std::vector<SimulatedRange> ranges;
  SeenSpins seen;  // over all the spins of the runs
};

constexpr int64_t SIMULATED_RANGES[][2] = {{1000, 20000}, {10000, 4000}};  // spins, runs

// `normal95` gives the normal approximation's 95 % range after n spins, to count runs outside it.
RangeRuns range_runs(const ReelModel& m, int holdBackDivisor, int lineSet, uint64_t seed,
                     const std::vector<std::pair<double, double>>& normal95);

}  // namespace par
