/*
 * Turns one line set's exact chain result into lab figures: top award, spread, skewness, row
 * shares, RTP ranges and spin length. lab_figures weighs the model's win table with the chain's
 * resting distribution and uses best_row to credit each state's win to one row. The
 * autocovariances carry the link between consecutive spins into the long-run spread and the
 * ranges. The line set must not be 0, as its win table is empty.
 */
#include "par/lab.h"

#include <cmath>

#include "par/stats.h"

namespace par {

int best_row(const ReelModel& m, int lineSet, int state) {
  int best = 0, row = NO_ROW;
  for (int line = 0; line < LINES; ++line) {
    const int r = m.row[line][state];
    if (!(lineSet & (1 << line)) || r == NO_ROW) continue;
    // The strict comparison keeps the lowest line on a tie. A row that pays 0 never gets past the
    // starting best, so it gives NO_ROW.
    if (m.rowPays[r] > best) {
      best = m.rowPays[r];
      row = r;
    }
  }
  return row;
}

namespace {

// Autocovariances of the win of consecutive spins at rest, lag 1 on, until they vanish: the
// measure π·w is pushed through the chain a spin at a time.
std::vector<double> autocovariances(const ReelModel& m, int lineSet, const std::vector<double>& pi, double mean,
                                    double variance) {
  const std::vector<int16_t>& win = m.win.at(lineSet);
  std::vector<double> v(pi.size()), out;
  for (size_t s = 0; s < pi.size(); ++s) v[s] = pi[s] * win[s];
  constexpr int MAX_LAG = 400;
  for (int lag = 1; lag <= MAX_LAG; ++lag) {
    // After k passes v[s] is the mean of the first spin's win over the runs that rest at s k spins
    // later. Its product with win is thus E[w0·wk], and taking off mean² leaves the covariance.
    v = spin_once(m, lineSet, v);
    double product = 0;
    for (size_t s = 0; s < v.size(); ++s) product += win[s] * v[s];
    out.push_back(product - mean * mean);
    // The covariance that meets the limit is already in the list; MAX_LAG ends the loop if none
    // does.
    if (std::fabs(out.back()) < 1e-15 * variance) break;
  }
  return out;
}

}  // namespace

LabFigures lab_figures(const ReelModel& m, const ExactSet& e) {
  const Figures& f = e.figures;
  const int set = f.lineSet, lines = lines_in(set);
  const std::vector<double>& pi = e.chain.distribution;
  const std::vector<int16_t>& win = m.win.at(set);
  LabFigures l;
  l.lineSet = set;
  for (const WinShare& w : f.wins) {
    if (w.probability > 0 && w.win >= l.topAward) {
      l.topAward = w.win;
      l.topAwardOdds = w.probability;
    }
  }
  l.sdPerMk = f.sd / lines;
  l.volatilityIndex = Z_90 * l.sdPerMk;
  const double mean = f.rtp * lines, variance = f.sd * f.sd;
  double third = 0;
  // The third central moment, made free of scale by sd³ below; a set whose win never varies gets 0
  // instead of a division by zero.
  for (const WinShare& w : f.wins) third += w.probability * std::pow(w.win - mean, 3);
  l.skewness = f.sd > 0 ? third / (variance * f.sd) : 0;

  l.rows.assign(m.rowPays.size(), {});
  for (size_t row = 0; row < m.rowPays.size(); ++row) l.rows[row].lineShare = f.rowHits[row] * m.rowPays[row] / lines;
  for (int state = 0; state < m.states(); ++state) {
    // The whole win of a state goes to one row, so no win is counted twice when several lines pay.
    const int row = best_row(m, set, state);
    if (row == NO_ROW) continue;
    l.rows[row].setsBest += pi[state];
    l.rows[row].bestShare += pi[state] * win[state] / lines;
  }

  const std::vector<double> gamma = variance > 0 ? autocovariances(m, set, pi, mean, variance) : std::vector<double>{};
  l.lag1Correlation = gamma.empty() ? 0 : gamma[0] / variance;
  double sum = variance;
  // Each lag counts twice, as a pair of spins k apart enters the variance of a sum in both orders.
  for (double g : gamma) sum += 2 * g;
  l.longRunSdPerMk = std::sqrt(std::max(0.0, sum)) / lines;
  for (int64_t n : RANGE_SPINS) {
    // The variance of a total of n spins of the chain at rest: n γ0 + 2 Σ (n - k) γk.
    double total = static_cast<double>(n) * variance;
    // Only n - k pairs lie k apart: with n = 1000, lag 1 adds 2 · 999 · γ1. Lags of n or more have
    // no pairs.
    for (size_t k = 1; k <= gamma.size() && static_cast<int64_t>(k) < n; ++k)
      total += 2 * static_cast<double>(n - static_cast<int64_t>(k)) * gamma[k - 1];
    RtpRange r;
    r.spins = n;
    r.sd = std::sqrt(std::max(0.0, total)) / (static_cast<double>(n) * lines);
    r.low90 = f.rtp - Z_90 * r.sd;
    r.high90 = f.rtp + Z_90 * r.sd;
    r.low95 = f.rtp - Z_95 * r.sd;
    r.high95 = f.rtp + Z_95 * r.sd;
    l.ranges.push_back(r);
  }
  l.length = spin_length(m, set, pi);
  const ReelModel noRule = m.without_hold_back();
  // Without the hold-back the chain rests evenly on all positions, so 1 / states stands in for a
  // chain run.
  l.lengthWithoutHoldBack = spin_length(noRule, set, std::vector<double>(pi.size(), 1.0 / pi.size()));
  return l;
}

}  // namespace par
