// The generator's assessment: the chain's chi-square against the plain one where spins are
// independent, the battery's output read, what the seeding gives away, and the coins' draws.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "game/machine.h"
#include "par/assess.h"
#include "par/battery.h"
#include "par/fast_spin.h"
#include "par/models.h"
#include "par/sessions.h"

namespace {

using namespace par;

// For independent spins the counts' covariance is diag(p) - p pᵀ, and the quadratic form over
// all classes but the last is Pearson's chi-square exactly.
TEST(Assessment, ChainChiSquareIsPearsonsForIndependentSpins) {
  const std::vector<double> share = {0.5, 0.3, 0.2};
  std::vector<double> cov(9);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) cov[i * 3 + j] = (i == j ? share[i] : 0) - share[i] * share[j];
  const std::vector<int64_t> counts = {480, 330, 190};
  const ChiSquare x = chain_chi_square(counts, share, cov);
  const double pearson = 20.0 * 20 / 500 + 30.0 * 30 / 300 + 10.0 * 10 / 200;
  EXPECT_NEAR(x.statistic, pearson, 1e-9);
  EXPECT_EQ(x.freedom, 2);
  EXPECT_NEAR(x.p, std::exp(-pearson / 2), 1e-9);
  EXPECT_DOUBLE_EQ(x.expected[0], 500);
  EXPECT_THROW(chain_chi_square({1}, {1}, {1}), std::invalid_argument);
}

TEST(Assessment, ReadsDieharderResultLines) {
  const std::string output =
      "#=============================================================================#\n"
      "        test_name   |ntup| tsamples |psamples|  p-value |Assessment\n"
      "#=============================================================================#\n"
      "   diehard_birthdays|   0|       100|     100|0.41298740|  PASSED  \n"
      "      rgb_bitdist|   2|    100000|     100|0.00000012|  FAILED  \n"
      "      sts_serial|   3|    100000|     100|0.00312000|   WEAK   \n"
      "# stdin_input_raw(): Error: EOF\n";
  const std::vector<BatteryTest> t = parse_battery_output(7, output);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].name, "diehard_birthdays");
  EXPECT_EQ(t[0].number, 7);
  EXPECT_EQ(t[0].ntup, "0");
  EXPECT_DOUBLE_EQ(t[0].p, 0.4129874);
  EXPECT_EQ(t[1].assessment, "FAILED");
  EXPECT_EQ(t[2].assessment, "WEAK");
  EXPECT_TRUE(parse_battery_output(1, "nothing here\n").empty());
}

TEST(Assessment, TheSeedingGivesTheGameAway) {
  const Predictability p = predictability(partest::game_reel_model(), HOLD_BACK_DIVISOR, 0x1F);
  EXPECT_EQ(p.seeds, 65536);
  // 65 536 seeds on 13 824 start positions: several share each, on average more than 4.7.
  EXPECT_LE(p.distinctStarts, 13824);
  EXPECT_GT(p.meanSeedsSharingStart, 65536.0 / 13824);
  EXPECT_GE(p.mostSeedsSharingStart, 5);
  EXPECT_GT(p.knownAfterOneSpin, 0.5);
  EXPECT_GE(p.knownAfterTwoSpins, p.knownAfterOneSpin);
}

TEST(CoinDraws, EachCoinDrawsItsRattle) {
  // A 5 mk coin: one draw for the rattle's length (300..399), then two for every six units.
  Generator g, h;
  g.state = h.state = 777;
  drop_coin_draws(g, 5);
  const int length = h.draw() % 100 + 300;
  EXPECT_EQ(g.draws, 1 + rattle_draws(length));
  // A coin paid into the tray: six draws, the rattle's length (100..149), its tones.
  Generator a, b;
  paid_coin_draws(a);
  for (int i = 0; i < 6; ++i) b.draw();
  EXPECT_EQ(a.draws, 7 + rattle_draws(b.draw() % 50 + 100));
  // 5 mk coins while the winnings are over 10, then 1 mk ones.
  const std::pair<int, int> coins[] = {{0, 0}, {4, 4}, {10, 10}, {11, 7}, {15, 11}, {16, 8}, {100, 28}};
  for (const auto& [winnings, paid] : coins) EXPECT_EQ(paid_coins(winnings), paid) << winnings;
}

TEST(CoinDraws, ASessionOnASteadyMachine) {
  // Every spin wins 4 for a stake of 5: 20 mk last 16 spins, 4 mk of winnings are collected as
  // four 1 mk coins, and nothing is left in the credits.
  const ReelModel m = build_model(
      1, 0.5, 0, 10, {4}, [](int, const Stops&) { return 4; }, [](int, const Stops&) { return NO_ROW; });
  const FastSpin fast(m, HOLD_BACK_DIVISOR, 0x1F);
  SessionState s;
  s.run = start_up_state(5, 1);
  const SessionResult r = play_session(fast, SessionPlan{}, s);
  EXPECT_EQ(r.spins, 16);
  EXPECT_EQ(r.bet, 80);
  EXPECT_EQ(r.won, 64);
  EXPECT_EQ(s.credits, 0);
  // Losing 1 a spin from 24 mk: 20 spins leave 4 mk, in the winnings, paid as four coins.
  s.credits = 4;
  const SessionResult again = play_session(fast, SessionPlan{}, s);
  EXPECT_EQ(again.spins, 20);
  EXPECT_EQ(s.credits, 0);
  // Losing everything: the credits left over stay for the next session.
  const ReelModel none = build_model(
      1, 0.5, 0, 10, {0}, [](int, const Stops&) { return 0; }, [](int, const Stops&) { return NO_ROW; });
  const FastSpin lose(none, HOLD_BACK_DIVISOR, 0x07);  // three lines: 20 mk is six stakes and 2 mk
  SessionState t;
  t.run = start_up_state(1, 1);
  const SessionResult lost = play_session(lose, SessionPlan{4, 0x07}, t);
  EXPECT_EQ(lost.spins, 6);
  EXPECT_EQ(t.credits, 2);
}

}  // namespace

namespace {

TEST(Assessment, AShortRunCountedAndTested) {
  const ReelModel& m = partest::game_reel_model();
  CycleFigures run;
  run.seed = 1;
  run.lineSet = 0x1F;
  run.lead = 1000;
  run.length = 100000;
  const Assessment a = assess_generator(m, HOLD_BACK_DIVISOR, exact_set(m, 0x1F), run);
  ASSERT_EQ(a.positions.size(), 3u);
  ASSERT_EQ(a.stops.size(), 2u);
  for (const ChiSquare& x : a.positions) {
    int64_t total = 0;
    double expected = 0;
    for (size_t i = 0; i < x.counts.size(); ++i) {
      total += x.counts[i];
      expected += x.expected[i];
    }
    EXPECT_EQ(total, run.length) << x.what;
    EXPECT_NEAR(expected, run.length, 1e-6) << x.what;
    EXPECT_EQ(x.freedom, 23);
    // The program's generator over a short stretch is no worse than chance: no failure here.
    EXPECT_GT(x.p, 0.001) << x.what;
  }
  // Reels 1 and 2 rest evenly; reel 3 leans away from the positions the hold-back refuses.
  EXPECT_NEAR(a.positions[0].expected[0], run.length / 24.0, 1e-6);
  EXPECT_GT(std::fabs(a.positions[2].expected[0] - run.length / 24.0), 1);
  for (const ChiSquare& x : a.stops) EXPECT_GT(x.p, 0.001) << x.what;
  ASSERT_EQ(a.compared.size(), 8u);
  for (size_t i = 0; i < a.compared.size(); ++i) {
    const Compared& c = a.compared[i];
    EXPECT_GE(c.p, 0) << c.what;
    EXPECT_LE(c.p, 1) << c.what;
    // Six correlations near nought, then two runs tests' z within chance.
    EXPECT_LT(std::fabs(c.value), i < 6 ? 0.02 : 4) << c.what;
  }
}

}  // namespace
