#include "par/exact.h"

#include <cmath>
#include <map>
#include <stdexcept>

namespace par {

namespace {

// Mass v[t] at positions t = 0..n-1 of a circle moves down (t-1, t-2, ...) and stops at each
// position t it reaches with chance q[t]. Writes the mass stopping at each position, and when
// `visits` is given the mass arriving at each position, every pass counted: the expected frames
// spent there.
void walk_circle(const double* v, const double* q, double* out, int n, double* visits = nullptr) {
  // The mass arriving at n-1: from every start, round the circle once, then the same again
  // scaled by the chance of passing the whole circle.
  double arriving = 0, pass = 1;
  for (int k = 1; k <= n; ++k) {
    const int t = (n - 1 + k) % n;
    arriving += v[t] * pass;
    pass *= 1 - q[t];
  }
  if (pass >= 1) throw std::domain_error("a reel that can never stop");
  arriving /= 1 - pass;
  out[n - 1] = q[n - 1] * arriving;
  if (visits) visits[n - 1] = arriving;
  for (int t = n - 2; t >= 0; --t) {
    arriving = v[t + 1] + (1 - q[t + 1]) * arriving;
    out[t] = q[t] * arriving;
    if (visits) visits[t] = arriving;
  }
}

// One step of the spin over every circle of states along direction d (moving reels d[r] = 1).
// stopAt(state) is the chance that the walk stops at that state. `visits`, when given, gets the
// expected frames spent at each state.
template <typename StopOdds>
void walk_all(const ReelModel& m, const int d[REELS], const std::vector<double>& in, std::vector<double>& out,
              StopOdds stopAt, std::vector<double>* visits = nullptr) {
  const int n = m.positions;
  std::vector<double> v(n), q(n), o(n), seen(n);
  std::vector<int> orbit(n);
  // Each circle has one member whose first moving reel is at 0.
  int first = 0;
  while (d[first] == 0) ++first;
  for (int state = 0; state < m.states(); ++state) {
    Stops base = m.stops_of(state);
    if (base.p[first] != 0) continue;
    for (int t = 0; t < n; ++t) {
      Stops s = base;
      for (int r = 0; r < REELS; ++r) s.p[r] = (base.p[r] + t * d[r]) % n;
      orbit[t] = m.index(s);
      v[t] = in[orbit[t]];
      q[t] = stopAt(orbit[t]);
    }
    walk_circle(v.data(), q.data(), o.data(), n, visits ? seen.data() : nullptr);
    for (int t = 0; t < n; ++t) out[orbit[t]] = o[t];
    if (visits)
      for (int t = 0; t < n; ++t) (*visits)[orbit[t]] = seen[t];
  }
}

}  // namespace

namespace {

// One spin; `lastReelVisits`, when given, gets the expected frames the last reel spends turning
// alone at each state.
std::vector<double> spin_with_visits(const ReelModel& m, int lineSet, const std::vector<double>& before,
                                     std::vector<double>* lastReelVisits) {
  static constexpr int ALL_THREE[REELS] = {1, 1, 1};
  static constexpr int LAST_TWO[REELS] = {0, 1, 1};
  static constexpr int LAST_ONE[REELS] = {0, 0, 1};
  std::vector<double> a(before.size()), b(before.size());
  const double p = m.stopOdds;
  walk_all(m, ALL_THREE, before, a, [p](int) { return p; });
  walk_all(m, LAST_TWO, a, b, [p](int) { return p; });
  const std::vector<int16_t>& win = m.win.at(lineSet);
  const double held = p * (1 - m.holdBackOdds);
  walk_all(m, LAST_ONE, b, a, [&](int state) { return win[state] > m.holdBackWin ? held : p; }, lastReelVisits);
  return a;
}

}  // namespace

std::vector<double> spin_once(const ReelModel& m, int lineSet, const std::vector<double>& before) {
  return spin_with_visits(m, lineSet, before, nullptr);
}

SpinLength spin_length(const ReelModel& m, int lineSet, const std::vector<double>& start) {
  std::vector<double> visits(start.size());
  spin_with_visits(m, lineSet, start, &visits);
  const std::vector<int16_t>& win = m.win.at(lineSet);
  SpinLength l;
  double lastReelFrames = 0;
  for (size_t state = 0; state < visits.size(); ++state) {
    lastReelFrames += visits[state];
    if (win[state] > m.holdBackWin) l.refusals += visits[state] * m.stopOdds * m.holdBackOdds;
  }
  // Reels 0 and 1 each turn a geometric number of frames; the frame in which the last reel
  // settles comes after its stop.
  l.frames = 2 / m.stopOdds + lastReelFrames + 1;
  return l;
}

Stationary stationary(const ReelModel& m, int lineSet, double tolerance) {
  constexpr int MAX_SPINS = 100000;
  Stationary s;
  s.distribution.assign(m.states(), 1.0 / m.states());
  for (s.spins = 1; s.spins <= MAX_SPINS; ++s.spins) {
    std::vector<double> next = spin_once(m, lineSet, s.distribution);
    s.residual = 0;
    for (size_t i = 0; i < next.size(); ++i) s.residual += std::fabs(next[i] - s.distribution[i]);
    s.distribution.swap(next);
    if (s.residual < tolerance) return s;
  }
  throw std::runtime_error("the chain did not settle in " + std::to_string(MAX_SPINS) + " spins");
}

Figures figures_at(const ReelModel& m, int lineSet, const std::vector<double>& distribution) {
  Figures f;
  f.lineSet = lineSet;
  f.rowHits.assign(m.rowPays.size(), 0);
  const std::vector<int16_t>& win = m.win.at(lineSet);
  std::map<int, double> shares;
  double mean = 0, square = 0;
  for (int state = 0; state < m.states(); ++state) {
    const double p = distribution[state];
    const int w = win[state];
    shares[w] += p;
    mean += p * w;
    square += p * w * w;
    if (w > 0) f.hitRate += p;
    if (w > m.holdBackWin) f.bigWinRate += p;
    for (int line = 0; line < LINES; ++line) {
      const int row = m.row[line][state];
      if ((lineSet & (1 << line)) && row != NO_ROW) f.rowHits[row] += p;
    }
  }
  f.rtp = mean / lines_in(lineSet);
  f.sd = std::sqrt(std::max(0.0, square - mean * mean));
  for (const auto& [w, p] : shares) f.wins.push_back({w, p});
  return f;
}

ExactSet exact_set(const ReelModel& m, int lineSet) {
  ExactSet e;
  e.chain = stationary(m, lineSet);
  e.figures = figures_at(m, lineSet, e.chain.distribution);
  const ReelModel noRule = m.without_hold_back();
  e.withoutHoldBack = figures_at(noRule, lineSet, stationary(noRule, lineSet).distribution);
  return e;
}

std::vector<ExactSet> exact_all(const ReelModel& m) {
  std::vector<ExactSet> all;
  for (int set = 1; set < LINE_SETS; ++set) all.push_back(exact_set(m, set));
  return all;
}

}  // namespace par
