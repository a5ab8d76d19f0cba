// The long run of the program's own generator. Its state is finite, so with a fixed betting
// pattern the run of spins (generator state and reel positions at the start of each spin) must
// in the end repeat. Brent's method finds where the run enters its cycle and how long the cycle
// is, over the whole state, with the fast draw model.
#pragma once

#include <cstdint>
#include <vector>

#include "par/exact.h"
#include "par/fast_spin.h"
#include "par/reel_model.h"

namespace par {

struct CycleFigures {
  uint16_t seed = 0;
  int lineSet = 0;
  int64_t lead = 0;    // spins before the run enters its cycle
  int64_t length = 0;  // spins in one turn of the cycle
  uint64_t smallestKey = 0;  // the cycle's smallest packed state: names the cycle
  // Generator draws in one turn of the cycle: a whole number of rounds of its 2^32 states.
  uint64_t draws = 0;
  // Over one whole turn of the cycle:
  double rtp = 0, hitRate = 0, bigWinRate = 0, sd = 0;
  std::vector<WinShare> wins;
};

// Brent's method on any map of a state with ==. Returns {lead, length}.
template <typename State, typename Step>
std::pair<int64_t, int64_t> find_cycle(const State& start, Step step) {
  int64_t power = 1, length = 1;
  State tortoise = start, hare = start;
  step(hare);
  while (!(tortoise == hare)) {
    if (power == length) {
      tortoise = hare;
      power *= 2;
      length = 0;
    }
    step(hare);
    ++length;
  }
  tortoise = start;
  hare = start;
  for (int64_t i = 0; i < length; ++i) step(hare);
  int64_t lead = 0;
  while (!(tortoise == hare)) {
    step(tortoise);
    step(hare);
    ++lead;
  }
  return {lead, length};
}

CycleFigures generator_cycle(const ReelModel& m, int holdBackDivisor, int lineSet, uint16_t seed);

}  // namespace par
