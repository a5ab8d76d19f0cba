/*
 * Jumps the generator over many draws at once, sets up the first state of a run and counts paid
 * coins.
 */
#include "par/fast_spin.h"

namespace par {

void Generator::skip(uint32_t n) {
  draws += n;
  // x -> a x + c applied n times, by squaring the map.
  uint32_t a = GENERATOR_MULTIPLIER, c = GENERATOR_INCREMENT;
  uint32_t totalA = 1, totalC = 0;
  while (n > 0) {
    if (n & 1) {
      totalA *= a;
      totalC = totalC * a + c;
    }
    // Must come before a is squared: the map applied twice is a * a * x + a * c + c, with the old
    // a.
    c = c * a + c;
    a *= a;
    n >>= 1;
  }
  state = state * totalA + totalC;
}

int paid_coins(int winnings) {
  int coins = 0;
  // For 22 the rest goes 17, 12, 7 in three coins of 5, then seven of 1: 10 coins.
  for (; winnings > 0; ++coins) winnings -= winnings > 10 ? 5 : 1;
  return coins;
}

RunState start_up_state(uint16_t seed, int positions) {
  RunState s;
  s.generator.state = seed;
  for (int& p : s.stops.p) p = s.generator.draw() % positions;
  return s;
}

FastSpin::FastSpin(const ReelModel& m, int holdBackDivisor, int lineSet)
    : m_(m), win_(m.win.at(lineSet)), holdBackDivisor_(holdBackDivisor), lineSet_(lineSet) {}

}  // namespace par
