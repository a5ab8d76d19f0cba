/*
 * Tests the program's generator by replaying one cycle of spins and setting its statistics beside
 * theory and beside an ideal generator's run of equal length. assess_generator drives it: it spins
 * through the lead, gathers a Tally for each generator with the same template, and turns the two
 * tallies into chi-squares and z scores. The position test takes its covariance from the reel
 * chain, because consecutive resting positions depend on each other. Predictability is worked out
 * separately, by starting from every 16-bit seed and counting which outcomes coincide.
 */
#include "par/assess.h"

#include <cmath>
#include <map>
#include <stdexcept>

#include "par/fast_spin.h"
#include "par/parallel.h"
#include "par/stats.h"

namespace par {

// Computes d' S^-1 d by solving S y = d rather than inverting S. covariance is k by k, row by row,
// and per spin, which is why the deviations are divided by sqrt(n) and not by n.
ChiSquare chain_chi_square(const std::vector<int64_t>& counts, const std::vector<double>& share,
                           const std::vector<double>& covariance) {
  const size_t k = counts.size();
  if (k < 2 || share.size() != k || covariance.size() != k * k) throw std::invalid_argument("counts do not fit");
  double n = 0;
  for (int64_t c : counts) n += static_cast<double>(c);
  ChiSquare x;
  x.counts = counts;
  // The counts add up to n, so the last deviation follows from the others and the full covariance
  // is singular. Dropping the last category makes the system solvable and leaves k - 1 degrees of
  // freedom.
  const size_t d = k - 1;
  std::vector<double> deviation(d), sigma(d * d);
  for (size_t i = 0; i < k; ++i) x.expected.push_back(n * share[i]);
  for (size_t i = 0; i < d; ++i) {
    deviation[i] = (static_cast<double>(counts[i]) - x.expected[i]) / std::sqrt(n);
    // The source rows are k long and the target rows d: with k = 3, entries 0, 1, 3 and 4 of the
    // nine are kept.
    for (size_t j = 0; j < d; ++j) sigma[i * d + j] = covariance[i * k + j];
  }
  const std::vector<double> solved = solve(sigma, deviation);
  for (size_t i = 0; i < d; ++i) x.statistic += deviation[i] * solved[i];
  x.freedom = static_cast<int>(d);
  x.p = chi_square_tail(x.statistic, x.freedom);
  return x;
}

namespace {

// The asymptotic covariance, per spin, of the counts of a reel's resting positions in a run of
// the chain at rest: the variance of one spin and twice the covariances at every lag, each from
// the measure of one position pushed through the chain a spin at a time.
std::vector<double> position_covariance(const ReelModel& m, int lineSet, const std::vector<double>& pi, int reel) {
  // Returns n * n covariances followed by n shares, so a caller has to split off the last n values
  // before using the matrix.
  const int n = m.positions;
  std::vector<double> share(n, 0);
  for (int s = 0; s < m.states(); ++s) share[m.stops_of(s).p[reel]] += pi[s];
  const std::vector<std::vector<double>> lagged = parallel_map(n, [&](int i) {
    std::vector<double> v(pi.size(), 0), sum(n, 0);
    // Keeps only the part of the resting distribution with this reel at i. Its mass is share[i],
    // not 1, so after some spins the sums by position are joint odds: at i now and at j that many
    // spins later.
    for (int s = 0; s < m.states(); ++s) v[s] = m.stops_of(s).p[reel] == i ? pi[s] : 0;
    constexpr int MAX_LAG = 400;
    for (int lag = 1; lag <= MAX_LAG; ++lag) {
      v = spin_once(m, lineSet, v);
      std::vector<double> c(n, 0);
      for (int s = 0; s < m.states(); ++s) c[m.stops_of(s).p[reel]] += v[s];
      double largest = 0;
      for (int j = 0; j < n; ++j) {
        // Joint odds less the product of the shares is the covariance at this lag; it shrinks
        // towards zero as the chain forgets its start.
        c[j] -= share[i] * share[j];
        sum[j] += c[j];
        largest = std::max(largest, std::fabs(c[j]));
      }
      // Later lags would add only rounding noise; MAX_LAG bounds the work if the chain forgets
      // slowly.
      if (largest < 1e-16) break;
    }
    return sum;
  });
  // lagged[i][j] covers i before j and lagged[j][i] covers j before i, so adding both gives the
  // two directions of time and keeps the matrix symmetric.
  std::vector<double> cov(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      cov[i * n + j] = (i == j ? share[i] : 0) - share[i] * share[j] + lagged[i][j] + lagged[j][i];
  // The shares ride along as the last row, for the expected counts.
  cov.insert(cov.end(), share.begin(), share.end());
  return cov;
}

// What one pass over a run of spins gathers.
struct Tally {
  int64_t spins = 0;
  std::vector<int64_t> positions[REELS];
  std::vector<int64_t> turned[2];  // frames 1..FRAME_BINS, the last bin all longer ones
  double lagSums[3] = {0, 0, 0};  // win, frames of reel 0, of reel 1: sum of x_t x_{t+1}
  double sums[4] = {0, 0, 0, 0}, squares[4] = {0, 0, 0, 0};  // win, t0, t1, t2
  double cross[3] = {0, 0, 0};  // t0 t1, t0 t2, t1 t2
  int64_t runs[2] = {0, 0}, above[2] = {0, 0};  // runs of frames above the median, reels 0 and 1
};

constexpr int FRAME_BINS = 151;
constexpr int MEDIAN_FRAMES = 10;  // (14/15)^10 is near one half

// g is taken by reference and moves on with the draws, while stops is a copy, so the caller's
// stops stay put and a second tally can start from the same place.
template <typename G>
Tally tally(const FastSpin& fast, G& g, Stops stops, int64_t spins, int positions) {
  Tally t;
  for (auto& p : t.positions) p.assign(positions, 0);
  for (auto& f : t.turned) f.assign(FRAME_BINS, 0);
  SpinTrace trace;
  double last[3] = {0, 0, 0};
  bool lastAbove[2] = {false, false};
  for (int64_t i = 0; i < spins; ++i) {
    const int win = fast.spin(g, stops, &trace);
    // The trace's figures build on the reel before, so differences give each reel's own frames:
    // 12, 20 and 31 become 12, 8 and 11.
    const double own[3] = {static_cast<double>(trace.turned[0]),
                           static_cast<double>(trace.turned[1] - trace.turned[0]),
                           static_cast<double>(trace.turned[2] - trace.turned[1])};
    const double x[4] = {static_cast<double>(win), own[0], own[1], own[2]};
    for (int r = 0; r < REELS; ++r) ++t.positions[r][stops.p[r]];
    for (int r = 0; r < 2; ++r) {
      // Frame f goes into bin f - 1 and longer turns share the last one: 200 frames count as 151,
      // index 150. A turn must be at least one frame.
      ++t.turned[r][std::min<int>(FRAME_BINS, static_cast<int>(own[r])) - 1];
      const bool above = own[r] > MEDIAN_FRAMES;
      t.above[r] += above;
      // A run begins at the first spin and at each change of side: above, above, below makes two
      // runs.
      t.runs[r] += i == 0 || above != lastAbove[r];
      lastAbove[r] = above;
    }
    if (i > 0)
      for (int k = 0; k < 3; ++k) t.lagSums[k] += last[k] * x[k];
    // Must follow the lag sums, which still need the previous spin's values.
    for (int k = 0; k < 3; ++k) last[k] = x[k];
    for (int k = 0; k < 4; ++k) {
      t.sums[k] += x[k];
      t.squares[k] += x[k] * x[k];
    }
    t.cross[0] += own[0] * own[1];
    t.cross[1] += own[0] * own[2];
    t.cross[2] += own[1] * own[2];
  }
  t.spins = spins;
  return t;
}

double variance_of(const Tally& t, int k) {
  const double n = static_cast<double>(t.spins), mean = t.sums[k] / n;
  return t.squares[k] / n - mean * mean;
}

double lag_correlation(const Tally& t, int k) {
  const double n = static_cast<double>(t.spins), mean = t.sums[k] / n;
  // n spins make only n - 1 consecutive pairs, hence the different divisor for the lag sum.
  return (t.lagSums[k] / (n - 1) - mean * mean) / variance_of(t, k);
}

double cross_correlation(const Tally& t, int pair) {
  // Index 0 of the sums is the win, so the reels are 1 to 3 and the pairs run in the order of
  // Tally::cross.
  static constexpr int A[] = {1, 1, 2}, B[] = {2, 3, 3};
  const double n = static_cast<double>(t.spins);
  const double cov = t.cross[pair] / n - (t.sums[A[pair]] / n) * (t.sums[B[pair]] / n);
  return cov / std::sqrt(variance_of(t, A[pair]) * variance_of(t, B[pair]));
}

// Runs above and below the median against their number for independent spins (Wald and Wolfowitz).
double runs_z(const Tally& t, int reel) {
  const double n = static_cast<double>(t.spins), a = static_cast<double>(t.above[reel]), b = n - a;
  // With n = 10 and 5 above, 6 runs are expected with a variance of 50 * 40 / 900, about 2.2.
  const double mean = 1 + 2 * a * b / n, var = 2 * a * b * (2 * a * b - n) / (n * n * (n - 1));
  return (static_cast<double>(t.runs[reel]) - mean) / std::sqrt(var);
}

Compared compare(const std::string& what, double value, double ideal, double spread) {
  Compared c{what, value, ideal, (value - ideal) / spread, 0};
  c.p = normal_two_sided(c.z);
  return c;
}

ChiSquare frames_chi_square(const std::vector<int64_t>& counts, double stopOdds) {
  ChiSquare x;
  x.counts = counts;
  double n = 0;
  for (int64_t c : counts) n += static_cast<double>(c);
  for (int f = 1; f <= FRAME_BINS; ++f) {
    // The first bins hold the geometric odds of stopping at exactly frame f; the last holds all
    // the remaining odds, so the bins sum to 1. With stopOdds 1/15, the first bin expects n / 15.
    const double p = f < FRAME_BINS ? stopOdds * std::pow(1 - stopOdds, f - 1) : std::pow(1 - stopOdds, f - 1);
    x.expected.push_back(n * p);
    const double d = static_cast<double>(counts[f - 1]) - n * p;
    x.statistic += d * d / (n * p);
  }
  // The odds are given, not fitted to the counts, so only the fixed total costs a degree of
  // freedom.
  x.freedom = FRAME_BINS - 1;
  x.p = chi_square_tail(x.statistic, x.freedom);
  return x;
}

}  // namespace

Predictability predictability(const ReelModel& m, int holdBackDivisor, int lineSet) {
  const FastSpin fast(m, holdBackDivisor, lineSet);
  Predictability p;
  std::map<int64_t, int64_t> byStart, byOneSpin, byTwoSpins;
  std::vector<int64_t> keys[3];
  for (int64_t seed = 0; seed < p.seeds; ++seed) {
    RunState s = start_up_state(static_cast<uint16_t>(seed), m.positions);
    int64_t key = m.index(s.stops);
    keys[0].push_back(key);
    for (int spin = 1; spin <= 2; ++spin) {
      fast.spin(s);
      // Appends the new rest as another digit in base states(), so equal keys mean the same start
      // and the same rests after each spin so far.
      key = key * m.states() + m.index(s.stops);
      keys[spin].push_back(key);
    }
  }
  std::map<int64_t, int64_t> counts[3];
  for (int k = 0; k < 3; ++k)
    for (int64_t key : keys[k]) ++counts[k][key];
  p.distinctStarts = static_cast<int64_t>(counts[0].size());
  double sharing = 0;
  for (int64_t key : keys[0]) {
    // Averages over seeds, not over starts: one start shared by 3 seeds and another held by 1 give
    // (3 + 3 + 3 + 1) / 4 = 2.5.
    sharing += static_cast<double>(counts[0][key]);
    p.mostSeedsSharingStart = std::max(p.mostSeedsSharingStart, counts[0][key]);
  }
  p.meanSeedsSharingStart = sharing / static_cast<double>(p.seeds);
  double one = 0, two = 0;
  // A key seen once belongs to a single seed, so a player who saw those rests could name it.
  for (int64_t key : keys[1]) one += counts[1][key] == 1;
  for (int64_t key : keys[2]) two += counts[2][key] == 1;
  p.knownAfterOneSpin = one / static_cast<double>(p.seeds);
  p.knownAfterTwoSpins = two / static_cast<double>(p.seeds);
  return p;
}

Assessment assess_generator(const ReelModel& m, int holdBackDivisor, const ExactSet& exact, const CycleFigures& cycle) {
  Assessment a;
  a.seed = cycle.seed;
  a.lineSet = cycle.lineSet;
  a.lead = cycle.lead;
  a.spins = cycle.length;
  const FastSpin fast(m, holdBackDivisor, cycle.lineSet);
  RunState s = start_up_state(cycle.seed, m.positions);
  // Spins up to where the cycle begins, so the tally covers exactly one cycle.
  for (int64_t i = 0; i < cycle.lead; ++i) fast.spin(s);
  const Tally own = tally(fast, s.generator, s.stops, cycle.length, m.positions);
  IdealGenerator g;
  g.engine.seed(cycle.seed);
  // Starts from the same stops as the program's own run, as tally left s.stops unchanged.
  const Tally ideal = tally(fast, g, s.stops, cycle.length, m.positions);

  for (int r = 0; r < REELS; ++r) {
    std::vector<double> cov = position_covariance(m, cycle.lineSet, exact.chain.distribution, r);
    // Copy the shares from the tail before the resize below cuts them off.
    const std::vector<double> share(cov.end() - m.positions, cov.end());
    cov.resize(cov.size() - m.positions);
    ChiSquare x = chain_chi_square(own.positions[r], share, cov);
    x.idealP = chain_chi_square(ideal.positions[r], share, cov).p;
    x.what = "reel " + std::to_string(r + 1) + "'s resting position";
    a.positions.push_back(x);
  }
  for (int r = 0; r < 2; ++r) {
    ChiSquare x = frames_chi_square(own.turned[r], m.stopOdds);
    x.idealP = frames_chi_square(ideal.turned[r], m.stopOdds).p;
    x.what = "frames reel " + std::to_string(r + 1) + " turns on its own";
    a.stops.push_back(x);
  }
  const double spread = 1 / std::sqrt(static_cast<double>(cycle.length));
  // Two runs' estimates each scatter by about 1/sqrt(n): their difference by sqrt(2) times that.
  const double both = std::sqrt(2.0) * spread;
  static const char* const LAGGED[] = {"consecutive spins' wins", "consecutive spins' frames of reel 1",
                                       "consecutive spins' frames of reel 2"};
  for (int k = 0; k < 3; ++k) a.compared.push_back(compare(LAGGED[k], lag_correlation(own, k), lag_correlation(ideal, k), both));
  static const char* const PAIRS[] = {"frames of reels 1 and 2 in a spin", "frames of reels 1 and 3 in a spin",
                                      "frames of reels 2 and 3 in a spin"};
  for (int k = 0; k < 3; ++k)
    a.compared.push_back(compare(PAIRS[k], cross_correlation(own, k), cross_correlation(ideal, k), both));
  for (int r = 0; r < 2; ++r) {
    // runs_z is already in units of its spread, so it is compared with 0 and a spread of 1. The
    // ideal run's figure is put in afterwards for show and doesn't affect z or p.
    Compared c = compare("runs of reel " + std::to_string(r + 1) + "'s frames above and below 10", runs_z(own, r), 0, 1);
    c.ideal = runs_z(ideal, r);
    a.compared.push_back(c);
  }
  a.predictability = predictability(m, holdBackDivisor, cycle.lineSet);
  return a;
}

}  // namespace par
