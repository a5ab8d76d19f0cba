/*
 * Follows the generator and the reels from one seed until their joint state repeats, then measures
 * the wins over exactly one turn of that cycle. The search returns only two lengths, so the run is
 * played again from the start: first the lead, then the turn that is tallied.
 */
#include "par/cycle.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace par {

CycleFigures generator_cycle(const ReelModel& m, int holdBackDivisor, int lineSet, uint16_t seed) {
  const FastSpin fast(m, holdBackDivisor, lineSet);
  const RunState start = start_up_state(seed, m.positions);
  CycleFigures c;
  c.seed = seed;
  c.lineSet = lineSet;
  std::tie(c.lead, c.length) = find_cycle(start, [&](RunState& s) { fast.spin(s); });

  RunState s = start;
  for (int64_t i = 0; i < c.lead; ++i) fast.spin(s);
  // Drops the start-up and lead draws so that the count covers one turn; key() leaves the counter
  // out, so clearing it does not disturb the run.
  s.generator.draws = 0;
  c.smallestKey = s.key();
  std::map<int, int64_t> counts;
  double sum = 0, square = 0;
  int64_t hits = 0, big = 0;
  for (int64_t i = 0; i < c.length; ++i) {
    const int win = fast.spin(s);
    c.smallestKey = std::min(c.smallestKey, s.key());
    ++counts[win];
    sum += win;
    square += static_cast<double>(win) * win;
    hits += win > 0;
    big += win > m.holdBackWin;
  }
  c.draws = s.generator.draws;
  const double n = static_cast<double>(c.length);
  c.rtp = sum / n / lines_in(lineSet);
  c.hitRate = hits / n;
  c.bigWinRate = big / n;
  c.sd = std::sqrt(std::max(0.0, square / n - (sum / n) * (sum / n)));
  for (const auto& [win, count] : counts) c.wins.push_back({win, count / n});
  return c;
}

}  // namespace par
