/*
 * Turns the records of a run of spins into figures with intervals, to be set beside the exact
 * figures of the same line set. The run is split into equal batches, and most figures reach one
 * averaging helper as a small function of the spin's index. Shares and row hits also keep a count
 * while that average runs, and the count then widens the interval. The standard deviation and the
 * running return go through the records themselves.
 */
#include "par/estimates.h"

#include <cmath>
#include <stdexcept>

namespace par {

namespace {

constexpr double T_99_975 = 1.9842;  // Student's t, 99 degrees of freedom, 97.5 %
constexpr double Z_975 = 1.95996;

struct Batches {
  int64_t length;
  int64_t spins;
};

// The batch-means estimate of the mean of value(i) over the spins.
template <typename Value>
Estimate batch_mean(const Batches& b, Value value) {
  double total = 0, sumMeans = 0, sumSquares = 0;
  for (int k = 0; k < BATCHES; ++k) {
    double sum = 0;
    for (int64_t i = k * b.length; i < (k + 1) * b.length; ++i) sum += value(i);
    const double mean = sum / b.length;
    sumMeans += mean;
    sumSquares += mean * mean;
    total += sum;
  }
  // Spins left over by the division count towards the value but belong to no batch: 1050 spins
  // make 100 batches of 10, and the last 50 enter only the total.
  for (int64_t i = BATCHES * b.length; i < b.spins; ++i) total += value(i);
  const double meanOfMeans = sumMeans / BATCHES;
  // When the batch means are nearly equal, rounding can leave a tiny negative number, whose square
  // root would be NaN.
  const double spread = std::sqrt(std::max(0.0, (sumSquares - BATCHES * meanOfMeans * meanOfMeans) / (BATCHES - 1)));
  const double half = T_99_975 * spread / std::sqrt(static_cast<double>(BATCHES));
  const double value0 = total / b.spins;
  return Estimate{value0, value0 - half, value0 + half};
}

// Widens an estimate of a share of `trials` to at least the Wilson interval of its count.
Estimate with_wilson(Estimate e, double count, double trials, double scale) {
  // With no hits in 1000 trials the batches alone give an interval of 0 to 0; here centre + half
  // is 3.84 / 1003.84, about 0.0038.
  const double p = count / trials, z2 = Z_975 * Z_975;
  const double centre = (p + z2 / (2 * trials)) / (1 + z2 / trials);
  const double half = Z_975 * std::sqrt(p * (1 - p) / trials + z2 / (4 * trials * trials)) / (1 + z2 / trials);
  e.low = std::min(e.low, scale * (centre - half));
  e.high = std::max(e.high, scale * (centre + half));
  return e;
}

template <typename Is>
Estimate share(const Batches& b, Is is) {
  double count = 0;
  const Estimate e = batch_mean(b, [&](int64_t i) {
    const bool yes = is(i);
    // The count is right because batch_mean calls its function once for each spin, leftovers
    // included, and has finished before the count is read.
    count += yes;
    return yes ? 1.0 : 0.0;
  });
  return with_wilson(e, count, static_cast<double>(b.spins), 1);
}

// The standard deviation of the win, from the variances within the batches.
Estimate win_sd(const Batches& b, const std::vector<SpinRecord>& r) {
  double sum = 0, square = 0;
  for (const SpinRecord& x : r) {
    sum += x.win;
    square += static_cast<double>(x.win) * x.win;
  }
  const double n = static_cast<double>(r.size());
  const double variance = (square - sum * sum / n) / (n - 1);
  double sumV = 0, sumV2 = 0;
  for (int k = 0; k < BATCHES; ++k) {
    double s = 0, s2 = 0;
    for (int64_t i = k * b.length; i < (k + 1) * b.length; ++i) {
      s += r[i].win;
      s2 += static_cast<double>(r[i].win) * r[i].win;
    }
    const double v = (s2 - s * s / b.length) / (b.length - 1);
    sumV += v;
    sumV2 += v * v;
  }
  const double meanV = sumV / BATCHES;
  const double spread = std::sqrt(std::max(0.0, (sumV2 - BATCHES * meanV * meanV) / (BATCHES - 1)));
  const double half = T_99_975 * spread / std::sqrt(static_cast<double>(BATCHES));
  // The half-width belongs to the variance, so the root is taken of each end; the interval is not
  // symmetric about the value, and a negative low end becomes 0.
  return Estimate{std::sqrt(variance), std::sqrt(std::max(0.0, variance - half)), std::sqrt(variance + half)};
}

std::vector<std::pair<int64_t, double>> running_rtp(const std::vector<SpinRecord>& r, int lines) {
  std::vector<std::pair<int64_t, double>> points;
  const int64_t n = static_cast<int64_t>(r.size());
  constexpr int POINTS = 60;
  // Spaces the targets from 100 spins to n: for a million spins the step is ln(10000) / 59, about
  // 0.156, which gives 100, 117, 137 and so on.
  const double step = std::log(static_cast<double>(n) / 100) / (POINTS - 1);
  double total = 0;
  int next = 0;
  for (int64_t i = 0; i < n; ++i) {
    total += r[i].win;
    const int64_t at = static_cast<int64_t>(std::llround(100 * std::exp(step * next)));
    if (i + 1 >= at || i + 1 == n) {
      points.push_back({i + 1, total / (static_cast<double>(i + 1) * lines)});
      while (next < POINTS && std::llround(100 * std::exp(step * next)) <= i + 1) ++next;
    }
  }
  return points;
}

}  // namespace

EstimatedFigures estimate(const ReelModel& m, const Figures& exact, const std::vector<SpinRecord>& r) {
  const int64_t n = static_cast<int64_t>(r.size());
  // The minimum gives each batch at least 10 spins, so win_sd can divide by the length less one.
  if (n < MIN_SPINS) throw std::invalid_argument("too few spins for the intervals");
  EstimatedFigures e;
  e.lineSet = exact.lineSet;
  e.spins = n;
  const int lines = lines_in(exact.lineSet);
  const Batches b{n / BATCHES, n};
  std::vector<int> state(n);
  for (int64_t i = 0; i < n; ++i) {
    state[i] = m.index(Stops{{r[i].stops[0], r[i].stops[1], r[i].stops[2]}});
    e.winMismatches += m.win[exact.lineSet][state[i]] != r[i].win;
  }
  e.rtp = batch_mean(b, [&](int64_t i) { return static_cast<double>(r[i].win) / lines; });
  e.hitRate = share(b, [&](int64_t i) { return r[i].win > 0; });
  e.bigWinRate = share(b, [&](int64_t i) { return r[i].win > m.holdBackWin; });
  e.sd = win_sd(b, r);
  for (const WinShare& w : exact.wins) e.winShares.push_back(share(b, [&](int64_t i) { return r[i].win == w.win; }));
  for (size_t row = 0; row < m.rowPays.size(); ++row) {
    double hits = 0;
    Estimate h = batch_mean(b, [&](int64_t i) {
      int count = 0;
      for (int line = 0; line < LINES; ++line)
        count += (exact.lineSet & (1 << line)) && m.row[line][state[i]] == static_cast<int>(row);
      hits += count;
      return static_cast<double>(count);
    });
    // Each bet line of a spin is one trial, so the share is scaled back to hits per spin: 30 hits
    // in 1000 spins of 3 lines are 0.01 of 3000 trials, and 0.01 * 3 = 0.03.
    e.rowHits.push_back(with_wilson(h, hits, static_cast<double>(n) * lines, lines));
  }
  e.runningRtp = running_rtp(r, lines);
  return e;
}

}  // namespace par
