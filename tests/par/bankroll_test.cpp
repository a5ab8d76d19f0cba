// A player's bankroll: cases that a pencil settles, and the exact odds against simulated players.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "game/machine.h"
#include "par/bankroll.h"
#include "par/game_model.h"

namespace {

using namespace par;

// One position per reel: every spin pays the same.
ReelModel steady_model(int win) {
  return build_model(
      1, 0.5, 0, 10, {win}, [=](int, const Stops&) { return win; }, [](int, const Stops&) { return NO_ROW; });
}

TEST(Bankroll, SteadyMachinesSettledByHand) {
  const BankrollPlan plan;  // 20 mk, five lines, to 40 mk
  // Losing 5 a spin: 20, 15, 10, 5, 0.
  ExactDoubling d = exact_doubling(steady_model(0), plan);
  EXPECT_DOUBLE_EQ(d.doubled, 0);
  EXPECT_DOUBLE_EQ(d.ruined, 1);
  EXPECT_EQ(d.spins, 4);
  // Winning 10 for 5: 25, 30, 35, 40.
  d = exact_doubling(steady_model(10), plan);
  EXPECT_DOUBLE_EQ(d.doubled, 1);
  EXPECT_EQ(d.spins, 4);
  // Losing 1 a spin: 20 down to 4 takes 16 spins.
  d = exact_doubling(steady_model(4), plan);
  EXPECT_DOUBLE_EQ(d.ruined, 1);
  EXPECT_EQ(d.spins, 16);
}

TEST(Bankroll, PlayerLifeFigures) {
  PlayerRuns r;
  r.spinsLasted = {4, 4, 5, 9, 30};
  r.players = 5;
  EXPECT_EQ(r.quantile(0.5), 5);
  EXPECT_EQ(r.quantile(0.99), 30);
  EXPECT_DOUBLE_EQ(r.share_lasting(5), 0.6);
  EXPECT_DOUBLE_EQ(r.share_lasting(31), 0);
}

TEST(Bankroll, ExactDoublingOddsAgreeWithSimulatedPlayers) {
  // Four positions a reel, the game's odds, wins that the hold-back rule can refuse.
  std::mt19937 random(11);
  constexpr int WINS[] = {0, 0, 0, 0, 0, 0, 4, 10, 20};
  std::vector<int> wins(64);
  for (int& w : wins) w = WINS[random() % 9];
  const ReelModel m = build_model(
      4, multiple_odds(STOP_EVENT_DIVISOR), multiple_odds(HOLD_BACK_DIVISOR), HOLD_BACK_WIN, {1},
      [&](int, const Stops& s) { return wins[(s.p[0] * 4 + s.p[1]) * 4 + s.p[2]]; },
      [](int, const Stops&) { return NO_ROW; });
  const BankrollPlan plan;
  const ExactDoubling exact = exact_doubling(m, plan);
  EXPECT_NEAR(exact.doubled + exact.ruined, 1, 1e-12);
  constexpr int64_t PLAYERS = 40000;
  const PlayerRuns ideal = ideal_players(m, HOLD_BACK_DIVISOR, plan, PLAYERS, 5);
  const double spread = std::sqrt(exact.doubled * (1 - exact.doubled) / PLAYERS);
  EXPECT_GT(exact.doubled, 0.05);
  EXPECT_NEAR(ideal.doubledShare, exact.doubled, 4 * spread);
  // Four losing spins in a row end the game at the earliest.
  EXPECT_EQ(ideal.spinsLasted.front(), 4);
  EXPECT_EQ(ideal.players, PLAYERS);
  // Without the hold-back rule the machine is kinder, by more than the simulation could miss.
  EXPECT_GT(exact_doubling(m.without_hold_back(), plan).doubled, exact.doubled + 8 * spread);
}

}  // namespace
