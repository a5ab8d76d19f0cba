// Spins of the game's own code, spread over worker processes, one virtual PC in each.
#pragma once

#include <cstdint>
#include <vector>

#include "par/reel_model.h"

namespace par {

// One spin's result: the win and where the reels rest (positions 0..23).
struct SpinRecord {
  uint8_t win;
  uint8_t stops[REELS];
};

struct SimulationPlan {
  int lineSet = 0x1F;
  int64_t spins = 0;
  uint16_t seed = 1;   // start-up's srand value
  bool ideal = false;  // an ideal generator in place of the program's
  int workers = 1;
};

struct SimulationRun {
  std::vector<SpinRecord> records;  // in the order of play
  int workers = 0;
  double cpuSeconds = 0;  // used by the workers
  double wallSeconds = 0;
  // With the program's generator: spins whose result or generator state after them differs from
  // the fast draw model's run from the same start. -1 with the ideal generator.
  int64_t fastModelMismatches = -1;
};

// With the program's generator the spins are one run from start-up with `seed`: the fast draw
// model finds where each worker's share of the run begins, and each worker plays its share with
// the game's code from there. With the ideal generator each worker has a generator of its own.
SimulationRun simulate(const ReelModel& m, int holdBackDivisor, const SimulationPlan& plan);

// The processors this process may run on.
int available_workers();

}  // namespace par
