// The lab's figures: row shares, volatility, ranges and the spin's length, worked out by hand on
// the two-position machine, their invariants on the game's own, and against the game's draws run
// long with an ideal generator.
#include <gtest/gtest.h>

#include <cmath>

#include "game/machine.h"
#include "par/fast_spin.h"
#include "par/lab.h"
#include "par/models.h"
#include "par/stats.h"

namespace {

using namespace par;

// The two-position machine with hold-back odds 1/2 and all five lines bet rests with reel 3 at 0
// (the win of 20) a third of the time. From there the next spin never wins; from position 1 it
// wins with odds 1/2: reel 3's rest is a chain with second eigenvalue -1/2, so the win's
// autocovariance at lag k is γ0 (-1/2)^k with γ0 = 400/3 - (20/3)^2.
TEST(LabFigures, TwoPositionMachineByHand) {
  const ReelModel m = partest::two_position_model(0.5);
  const LabFigures l = lab_figures(m, exact_set(m, 0x1F));
  const double gamma0 = 400.0 / 3 - 400.0 / 9;
  EXPECT_EQ(l.topAward, 20);
  EXPECT_NEAR(l.topAwardOdds, 1.0 / 3, 1e-12);
  EXPECT_NEAR(l.sdPerMk, std::sqrt(gamma0) / 5, 1e-9);
  EXPECT_NEAR(l.volatilityIndex, 1.6448536 * std::sqrt(gamma0) / 5, 1e-6);
  EXPECT_NEAR(l.lag1Correlation, -0.5, 1e-9);
  // 1 + 2 Σ (-1/2)^k = 1/3.
  EXPECT_NEAR(l.longRunSdPerMk, std::sqrt(gamma0 / 3) / 5, 1e-9);
  for (const RtpRange& r : l.ranges) {
    const double n = static_cast<double>(r.spins);
    double var = n * gamma0;
    for (int64_t k = 1; k < r.spins && k < 200; ++k) var += 2 * (n - k) * gamma0 * std::pow(-0.5, k);
    EXPECT_NEAR(r.sd, std::sqrt(var) / (5 * n), 1e-9 * r.sd) << r.spins;
    EXPECT_NEAR(r.high95 - r.low95, 2 * 1.959964 * r.sd, 1e-6 * r.sd);
    EXPECT_NEAR((r.high90 + r.low90) / 2, 20.0 / 15, 1e-12);
  }
  // Lines 2-5 show row 0 (pay 20) and line 1 row 1 (pay 4) when reel 3 rests at 0; the first
  // bet line with the top pay is line 2, so row 0 sets the best pay of every win.
  EXPECT_NEAR(l.rows[0].lineShare, 4.0 / 3 * 20 / 5, 1e-12);
  EXPECT_NEAR(l.rows[1].lineShare, 1.0 / 3 * 4 / 5, 1e-12);
  EXPECT_NEAR(l.rows[0].setsBest, 1.0 / 3, 1e-12);
  EXPECT_NEAR(l.rows[0].bestShare, 20.0 / 15, 1e-12);
  EXPECT_EQ(l.rows[1].setsBest, 0);
  // Reels 1 and 2 turn one frame each; reel 3 then one frame from position 0, and from 1 one
  // frame or, refused with odds 1/2, two: 1/3 + 2/3 · 3/2 = 4/3 frames, and the settling frame.
  EXPECT_NEAR(l.length.frames, 1 + 1 + 4.0 / 3 + 1, 1e-12);
  EXPECT_NEAR(l.length.refusals, 2.0 / 3 * 0.5, 1e-12);
  EXPECT_NEAR(l.lengthWithoutHoldBack.frames, 4, 1e-12);
  EXPECT_EQ(l.lengthWithoutHoldBack.refusals, 0);
  // Line 1 alone wins 4, never held back: row 1 sets every best pay.
  const LabFigures one = lab_figures(m, exact_set(m, 0x01));
  EXPECT_NEAR(one.rows[1].bestShare, 2, 1e-12);
  EXPECT_NEAR(one.length.refusals, 0, 1e-15);
}

const ReelModel& game() { return partest::game_reel_model(); }

TEST(LabFigures, GameRowSharesAddUpAsTheyShould) {
  for (int set : {0x01, 0x05, 0x1F}) {
    SCOPED_TRACE(line_set_name(set));
    const ExactSet e = exact_set(game(), set);
    const LabFigures l = lab_figures(game(), e);
    double line = 0, best = 0, spins = 0;
    for (const RowShare& r : l.rows) {
      line += r.lineShare;
      best += r.bestShare;
      spins += r.setsBest;
    }
    EXPECT_NEAR(best, e.figures.rtp, 1e-12);
    EXPECT_NEAR(spins, e.figures.hitRate, 1e-12);
    if (lines_in(set) == 1) {
      EXPECT_NEAR(line, e.figures.rtp, 1e-12);
    } else {
      // Every line paid the best pay instead of its own: more than the lines' own pays.
      EXPECT_GT(e.figures.rtp, line + 0.01);
    }
    // The best row's pay times the winning lines is the game's win, at every resting position.
    for (int state = 0; state < game().states(); state += 7) {
      const int row = best_row(game(), set, state);
      int winning = 0;
      for (int k = 0; k < LINES; ++k) winning += (set & (1 << k)) && game().row[k][state] != NO_ROW;
      EXPECT_EQ(row == NO_ROW ? 0 : game().rowPays[row] * winning, game().win[set][state]) << state;
    }
  }
}

constexpr int64_t SPINS = 300000;

// The game's draws through the fast model with an ideal generator: each spin's win, where the
// reels rest and what happened, handed to `seen`.
template <typename Seen>
void ideal_run(int lineSet, unsigned seed, Seen seen) {
  const FastSpin fast(game(), HOLD_BACK_DIVISOR, lineSet);
  IdealGenerator g;
  g.engine.seed(seed);
  Stops stops{{0, 0, 0}};
  SpinTrace t;
  for (int64_t i = 0; i < SPINS; ++i) {
    const int win = fast.spin(g, stops, &t);
    seen(win, stops, t);
  }
}

// The exact spin length and refusal rate lie within the intervals of a run of the game's draws.
TEST(LabFigures, SpinLengthAgreesWithTheGamesDraws) {
  const int set = 0x1F;
  const LabFigures l = lab_figures(game(), exact_set(game(), set));
  double frames = 0, frames2 = 0, refusals = 0, refusals2 = 0;
  ideal_run(set, 99, [&](int, const Stops&, const SpinTrace& t) {
    EXPECT_EQ(t.frames, t.turned[2] + 1);
    frames += t.frames;
    frames2 += static_cast<double>(t.frames) * t.frames;
    refusals += t.refusals;
    refusals2 += static_cast<double>(t.refusals) * t.refusals;
  });
  const double n = SPINS;
  const double frameSe = std::sqrt((frames2 / n - (frames / n) * (frames / n)) / n);
  const double refusalSe = std::sqrt((refusals2 / n - (refusals / n) * (refusals / n)) / n);
  EXPECT_NEAR(frames / n, l.length.frames, 4 * frameSe);
  EXPECT_NEAR(refusals / n, l.length.refusals, 4 * refusalSe);
  // The rule makes spins longer, by more than the run's scatter; its refusals are far from none.
  EXPECT_GT(l.length.frames - l.lengthWithoutHoldBack.frames, 3 * frameSe);
  EXPECT_GT(refusals / n, 20 * refusalSe);
  EXPECT_NEAR(l.lengthWithoutHoldBack.frames, 3 / game().stopOdds + 1, 1e-9);
}

// Each row's additive share against the game's draws with an ideal generator: the win of the
// spins whose best pay the row sets, per mk bet, within four standard errors of the run.
TEST(LabFigures, RowSharesAgreeWithTheGamesDraws) {
  const int set = 0x1F;
  const LabFigures l = lab_figures(game(), exact_set(game(), set));
  std::vector<double> sum(l.rows.size(), 0), square(l.rows.size(), 0);
  ideal_run(set, 5, [&](int win, const Stops& stops, const SpinTrace&) {
    const int row = best_row(game(), set, game().index(stops));
    if (row == NO_ROW) return;
    sum[row] += win / 5.0;
    square[row] += (win / 5.0) * (win / 5.0);
  });
  for (size_t row = 0; row < l.rows.size(); ++row) {
    const double mean = sum[row] / SPINS, se = std::sqrt((square[row] / SPINS - mean * mean) / SPINS);
    EXPECT_NEAR(mean, l.rows[row].bestShare, 4 * se + 1e-12) << "row " << row;
  }
}

TEST(Stats, TailOddsOfKnownPoints) {
  const struct {
    double x;
    int freedom;
    double p;
  } cases[] = {
      // Two degrees of freedom: e^(-x/2); one: erfc(sqrt(x/2)); the table's 5 % point of 23.
      {2, 2, std::exp(-1.0)},      {30, 2, std::exp(-15.0)},          {0.5, 1, std::erfc(0.5)},
      {12, 1, std::erfc(std::sqrt(6.0))}, {35.172462, 23, 0.05}, {0, 5, 1},
  };
  for (const auto& c : cases) EXPECT_NEAR(chi_square_tail(c.x, c.freedom), c.p, 1e-6 * c.p) << c.x;
  EXPECT_NEAR(normal_two_sided(1.959964), 0.05, 1e-6);
  EXPECT_THROW(chi_square_tail(1, 0), std::invalid_argument);
  const std::vector<double> x = solve({2, 1, 1, 3}, {3, 5});
  EXPECT_NEAR(x[0], 0.8, 1e-12);
  EXPECT_NEAR(x[1], 1.4, 1e-12);
  EXPECT_THROW(solve({1, 2, 2, 4}, {1, 1}), std::domain_error);
}

}  // namespace
