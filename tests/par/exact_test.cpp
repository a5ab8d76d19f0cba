// The exact chain: cases worked out by hand, a check against the chain written out in full as a
// matrix, and the invariants of the game's own chain.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include "game/machine.h"
#include "par/exact.h"
#include "par/game_model.h"
#include "par/models.h"

namespace {

using namespace par;

double reel_share(const ReelModel& m, const std::vector<double>& d, int reel, int position) {
  double sum = 0;
  for (int state = 0; state < m.states(); ++state) sum += m.stops_of(state).p[reel] == position ? d[state] : 0;
  return sum;
}

// Two positions, reels 0 and 1 move one position each spin, so reel 2 moves two (back to where it
// was) before turning alone: from 0 it reaches 1 and stops there; from 1 it reaches 0 (a big win
// with lines 2..5) and stops there with odds 1 - h, else goes on to 1. So reel 2 rests at 0 with
// odds (1 - h) / (2 - h).
struct HandCase {
  double holdBack;
  int lineSet;
  double restsAtZero;  // reel 2
  double rtp, hitRate, bigWinRate;
};

TEST(ExactChain, TwoPositionCasesWorkedOutByHand) {
  const HandCase cases[] = {
      {0.5, 0x1F, 1.0 / 3, 20.0 / 3 / 5, 1.0 / 3, 1.0 / 3},  // all five lines: the big win is held back
      {0.0, 0x1F, 0.5, 10.0 / 5, 0.5, 0.5},                  // the rule off: reel 2 rests evenly
      {0.5, 0x01, 0.5, 4.0 / 2, 0.5, 0.0},                   // one line: a win of 4 is never held back
      {0.5, 0x02, 1.0 / 3, 20.0 / 3, 1.0 / 3, 1.0 / 3},      // line 2 alone pays big
      {1.0, 0x1F, 0.0, 0.0, 0.0, 0.0},                       // always held: never rests on the big win
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "hold-back " << c.holdBack << ", lines " << line_set_name(c.lineSet));
    const ReelModel m = partest::two_position_model(c.holdBack);
    const Stationary s = stationary(m, c.lineSet);
    EXPECT_NEAR(reel_share(m, s.distribution, 2, 0), c.restsAtZero, 1e-12);
    EXPECT_NEAR(reel_share(m, s.distribution, 0, 0), 0.5, 1e-12);
    const Figures f = figures_at(m, c.lineSet, s.distribution);
    EXPECT_NEAR(f.rtp, c.rtp, 1e-12);
    EXPECT_NEAR(f.hitRate, c.hitRate, 1e-12);
    EXPECT_NEAR(f.bigWinRate, c.bigWinRate, 1e-12);
  }
}

TEST(ExactChain, FiguresOfAHeldBackWinByHand) {
  const ReelModel m = partest::two_position_model(0.5);
  const Figures f = figures_at(m, 0x1F, stationary(m, 0x1F).distribution);
  ASSERT_EQ(f.wins.size(), 2u);
  EXPECT_EQ(f.wins[0].win, 0);
  EXPECT_NEAR(f.wins[0].probability, 2.0 / 3, 1e-12);
  EXPECT_EQ(f.wins[1].win, 20);
  EXPECT_NEAR(f.wins[1].probability, 1.0 / 3, 1e-12);
  // sqrt(400/3 - (20/3)^2)
  EXPECT_NEAR(f.sd, std::sqrt(400.0 / 3 - 400.0 / 9), 1e-9);
  // Lines 2..5 each show row 0 whenever reel 2 rests at 0; line 1 then shows row 1.
  EXPECT_NEAR(f.rowHits[0], 4.0 / 3, 1e-12);
  EXPECT_NEAR(f.rowHits[1], 1.0 / 3, 1e-12);
}

// The same chain written out in full: every (t0, t1) and reel 2's walk frame by frame, as a
// matrix, run to stationarity by plain multiplication.
std::vector<double> stationary_by_matrix(const ReelModel& m, int lineSet) {
  const int n = m.positions, states = m.states();
  const double p = m.stopOdds;
  std::vector<double> matrix(static_cast<size_t>(states) * states, 0);
  constexpr int LONGEST = 400;  // frames; (1 - p)^400 is far below the tolerance
  for (int from = 0; from < states; ++from) {
    const Stops start = m.stops_of(from);
    constexpr double NEGLIGIBLE = 1e-18;
    for (int t0 = 1; t0 <= LONGEST && p * std::pow(1 - p, t0 - 1) > NEGLIGIBLE; ++t0) {
      const double p0 = p * std::pow(1 - p, t0 - 1);
      for (int t1 = 1; t1 <= LONGEST && p0 * std::pow(1 - p, t1 - 1) > NEGLIGIBLE; ++t1) {
        Stops s = start;
        s.p[0] = ((s.p[0] - t0) % n + n) % n;
        s.p[1] = ((s.p[1] - t0 - t1) % n + n) % n;
        s.p[2] = ((s.p[2] - t0 - t1) % n + n) % n;
        double turning = p0 * p * std::pow(1 - p, t1 - 1);
        for (int frame = 0; frame < 4 * LONGEST && turning > NEGLIGIBLE; ++frame) {
          s.p[2] = (s.p[2] + n - 1) % n;
          const int state = m.index(s);
          const bool big = m.win[lineSet][state] > m.holdBackWin;
          const double stop = p * (big ? 1 - m.holdBackOdds : 1);
          matrix[static_cast<size_t>(from) * states + state] += turning * stop;
          turning *= 1 - stop;
        }
      }
    }
  }
  std::vector<double> d(states, 1.0 / states), next(states);
  for (int spin = 0; spin < 500; ++spin) {
    std::fill(next.begin(), next.end(), 0);
    for (int from = 0; from < states; ++from)
      for (int to = 0; to < states; ++to) next[to] += d[from] * matrix[static_cast<size_t>(from) * states + to];
    d.swap(next);
  }
  return d;
}

TEST(ExactChain, AgreesWithTheChainWrittenOutAsAMatrix) {
  std::mt19937 random(7);
  std::vector<int> wins(27);
  for (int& w : wins) w = static_cast<int>(random() % 4) * 6;  // 0, 6, 12 or 18
  const ReelModel m = build_model(
      3, 0.3, 0.6, 10, {1}, [&](int, const Stops& s) { return wins[(s.p[0] * 3 + s.p[1]) * 3 + s.p[2]]; },
      [](int, const Stops&) { return NO_ROW; });
  const std::vector<double> fast = stationary(m, 0x1F).distribution;
  const std::vector<double> slow = stationary_by_matrix(m, 0x1F);
  for (int state = 0; state < m.states(); ++state) EXPECT_NEAR(fast[state], slow[state], 1e-10) << state;
  // The hold-back makes the chain rest unevenly, so the check is not of a flat distribution.
  EXPECT_GT(*std::max_element(fast.begin(), fast.end()) - *std::min_element(fast.begin(), fast.end()), 1e-3);
}

const ReelModel& m() { return partest::game_reel_model(); }

TEST(GameChain, RestsWithSumOneAndTheFirstTwoReelsEven) {
  for (int set : {0x01, 0x06, 0x1F}) {
    SCOPED_TRACE(line_set_name(set));
    const Stationary s = stationary(m(), set);
    EXPECT_NEAR(std::accumulate(s.distribution.begin(), s.distribution.end(), 0.0), 1.0, 1e-12);
    // Reels 0 and 1 move the same way whatever the wins, so they rest evenly; reel 2 does not.
    double reel2Spread = 0;
    for (int pos = 0; pos < m().positions; ++pos) {
      EXPECT_NEAR(reel_share(m(), s.distribution, 0, pos), 1.0 / 24, 1e-12);
      EXPECT_NEAR(reel_share(m(), s.distribution, 1, pos), 1.0 / 24, 1e-12);
      reel2Spread = std::max(reel2Spread, std::fabs(reel_share(m(), s.distribution, 2, pos) - 1.0 / 24));
    }
    EXPECT_GT(reel2Spread, 1e-4);
    // Stationary: one more spin leaves it as it is.
    const std::vector<double> after = spin_once(m(), set, s.distribution);
    for (size_t i = 0; i < after.size(); i += 97) EXPECT_NEAR(after[i], s.distribution[i], 1e-15);
  }
}

TEST(GameChain, WithoutTheHoldBackEveryPositionIsEquallyLikely) {
  const ReelModel noRule = m().without_hold_back();
  for (int set : {0x01, 0x1F}) {
    const Stationary s = stationary(noRule, set);
    for (double p : s.distribution) ASSERT_NEAR(p, 1.0 / 13824, 1e-15);
    // So the RTP is the plain mean of the game's peek over all resting positions.
    double total = 0;
    for (int state = 0; state < noRule.states(); ++state) {
      set_game_stops(noRule.stops_of(state));
      set_game_lines(set);
      total += evaluate_lines(1);
    }
    EXPECT_NEAR(figures_at(noRule, set, s.distribution).rtp, total / 13824 / lines_in(set), 1e-12);
  }
}

TEST(GameChain, FiguresHangTogether) {
  for (int set : {0x01, 0x02, 0x10, 0x0A, 0x15, 0x1F}) {
    SCOPED_TRACE(line_set_name(set));
    const ExactSet e = exact_set(m(), set);
    double total = 0, mean = 0, rowPay = 0;
    for (const WinShare& w : e.figures.wins) {
      total += w.probability;
      mean += w.win * w.probability;
    }
    EXPECT_NEAR(total, 1, 1e-12);
    EXPECT_NEAR(mean / lines_in(set), e.figures.rtp, 1e-12);
    for (size_t row = 0; row < e.figures.rowHits.size(); ++row) rowPay += e.figures.rowHits[row] * m().rowPays[row];
    // One line pays exactly the pay of the row it shows.
    if (lines_in(set) == 1) {
      EXPECT_NEAR(rowPay, e.figures.rtp, 1e-12);
    }
    // The rule only ever refuses big wins, so it always costs.
    EXPECT_GT(e.withoutHoldBack.rtp - e.figures.rtp, 0.005);
    EXPECT_LT(e.figures.bigWinRate, e.withoutHoldBack.bigWinRate);
  }
}

}  // namespace
