/*
 * Plays many independent runs of a fixed number of spins through the fast model and gathers how
 * the RTP spreads and how long spins last. For each entry of SIMULATED_RANGES the runs are spread
 * over threads, each filling its own Run; the results are then merged on the calling thread, so
 * the totals need no lock. The spin length figures pool the spins of all entries.
 */
#include "par/ranges.h"

#include <algorithm>
#include <map>

#include "par/fast_spin.h"
#include "par/parallel.h"

namespace par {

namespace {

struct Run {
  double rtp = 0;
  std::vector<int64_t> frames;  // spins of each length in frames
  int64_t refused = 0, refusals = 0;
};

// The values must be sorted and not empty. The index is q times the count, rounded down: 0.05 of
// 20 000 runs reads index 1000. The cap keeps q = 1 on the last value.
double quantile(const std::vector<double>& sorted, double q) {
  const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())));
  return sorted[at];
}

}  // namespace

RangeRuns range_runs(const ReelModel& m, int holdBackDivisor, int lineSet, uint64_t seed,
                     const std::vector<std::pair<double, double>>& normal95) {
  const FastSpin fast(m, holdBackDivisor, lineSet);
  RangeRuns out;
  std::map<int, int64_t> frames;
  int64_t refused = 0, refusals = 0, spins = 0;
  for (size_t k = 0; k < std::size(SIMULATED_RANGES); ++k) {
    const int64_t n = SIMULATED_RANGES[k][0], runs = SIMULATED_RANGES[k][1];
    std::vector<Run> played = parallel_map(static_cast<int>(runs), [&](int i) {
      IdealGenerator g;
      // Each run seeds its own generator from the seed, line set, length and run number, so its
      // spins are the same however many threads share the work.
      std::seed_seq words{static_cast<uint32_t>(seed), static_cast<uint32_t>(lineSet), static_cast<uint32_t>(n),
                          static_cast<uint32_t>(i)};
      g.engine.seed(words);
      Stops stops;
      // One draw per reel sets the starting stops, so a run begins at start-up and not from the
      // chain at rest.
      for (int& p : stops.p) p = g.draw() % m.positions;
      Run r;
      int64_t won = 0;
      SpinTrace t;
      for (int64_t s = 0; s < n; ++s) {
        won += fast.spin(g, stops, &t);
        if (t.frames >= static_cast<int>(r.frames.size())) r.frames.resize(t.frames + 1, 0);
        ++r.frames[t.frames];
        // A spin with three refusals adds 1 to refused but 3 to refusals.
        r.refused += t.refusals > 0;
        r.refusals += t.refusals;
      }
      // Each spin bets 1 mk on every line of the set, so the stake is n times the number of lines.
      r.rtp = static_cast<double>(won) / static_cast<double>(n * lines_in(lineSet));
      return r;
    });
    std::vector<double> rtp;
    SimulatedRange range;
    range.spins = n;
    range.runs = runs;
    for (const Run& r : played) {
      rtp.push_back(r.rtp);
      // normal95 is matched by index, so it needs an entry for each of SIMULATED_RANGES in the
      // same order. Both fields hold counts until they are divided by the runs below.
      range.below += r.rtp < normal95[k].first;
      range.above += r.rtp > normal95[k].second;
      for (size_t f = 0; f < r.frames.size(); ++f)
        if (r.frames[f] > 0) frames[static_cast<int>(f)] += r.frames[f];
      refused += r.refused;
      refusals += r.refusals;
      spins += n;
    }
    std::sort(rtp.begin(), rtp.end());
    range.low90 = quantile(rtp, 0.05);
    range.high90 = quantile(rtp, 0.95);
    range.low95 = quantile(rtp, 0.025);
    range.high95 = quantile(rtp, 0.975);
    range.below /= static_cast<double>(runs);
    range.above /= static_cast<double>(runs);
    out.ranges.push_back(range);
  }
  SeenSpins& seen = out.seen;
  seen.spins = spins;
  double total = 0;
  int64_t counted = 0;
  for (const auto& [f, count] : frames) {
    total += static_cast<double>(f) * static_cast<double>(count);
    counted += count;
    // The map runs from short spins to long, so the first length that reaches the share is kept.
    // The 60 000 000 spins of both entries pass it at 59 940 000.
    if (seen.frames999 == 0 && static_cast<double>(counted) >= 0.999 * static_cast<double>(spins)) seen.frames999 = f;
    seen.longest = f;
  }
  seen.meanFrames = total / static_cast<double>(spins);
  seen.refusedShare = static_cast<double>(refused) / static_cast<double>(spins);
  seen.refusalsPerSpin = static_cast<double>(refusals) / static_cast<double>(spins);
  return out;
}

}  // namespace par
