// The fast draw model against the game's own spin: the same stops, win and generator state after
// every spin, with the game's hold-back odds and with a hold-back that refuses every big win.
#include <gtest/gtest.h>

#include "game/machine.h"
#include "par/fast_spin.h"
#include "par/game_model.h"
#include "par/game_spinner.h"

namespace {

using namespace par;

struct AgreementCase {
  int lineSet;
  int holdBackDivisor;
  uint16_t seed;
};

TEST(FastSpin, DrawsAsTheGameDoesSpinBySpin) {
  constexpr int SPINS = 250;
  const AgreementCase cases[] = {{0x1F, HOLD_BACK_DIVISOR, 1}, {0x01, HOLD_BACK_DIVISOR, 4242}, {0x1F, 1, 99}};
  for (const AgreementCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "lines " << line_set_name(c.lineSet) << ", divisor " << c.holdBackDivisor);
    GameSpinner game;
    machineState.holdBackDivisor = static_cast<int16_t>(c.holdBackDivisor);
    const ReelModel m = game_model(c.holdBackDivisor);
    const FastSpin fast(m, c.holdBackDivisor, c.lineSet);
    RunState s = start_up_state(c.seed, m.positions);
    game.use_program_generator(s.generator.state);
    game.set_stops(s.stops);
    int wins = 0;
    for (int i = 0; i < SPINS; ++i) {
      const int win = game.spin(c.lineSet);
      ASSERT_EQ(win, fast.spin(s)) << "spin " << i;
      const Stops st = game.stops();
      ASSERT_EQ(st.p[0], s.stops.p[0]) << "spin " << i;
      ASSERT_EQ(st.p[1], s.stops.p[1]) << "spin " << i;
      ASSERT_EQ(st.p[2], s.stops.p[2]) << "spin " << i;
      ASSERT_EQ(game.program_generator_state(), s.generator.state) << "spin " << i;
      wins += win > 0;
    }
    // Wins took place, so the win's rattle was part of what was compared.
    EXPECT_GT(wins, SPINS / 20);
  }
}

TEST(FastSpin, TheHoldBackRuleIsInTheModelsRun) {
  // With every big win refused the last reel never rests on one.
  reset_machine_state();
  const ReelModel m = game_model(1);
  const FastSpin fast(m, 1, 0x1F);
  RunState s = start_up_state(3, m.positions);
  for (int i = 0; i < 5000; ++i) ASSERT_LE(fast.spin(s), m.holdBackWin);
}

TEST(Generator, SkippingIsDrawingThatOften) {
  for (uint32_t n : {0u, 1u, 2u, 64u, 168u, 1000u}) {
    Generator a, b;
    a.state = b.state = 12345;
    for (uint32_t i = 0; i < n; ++i) a.draw();
    b.skip(n);
    EXPECT_EQ(a.state, b.state) << n;
    EXPECT_EQ(a.draws, b.draws) << n;
  }
  // The program's generator from srand(1): the C runtime's well-known first draws.
  Generator g;
  EXPECT_EQ(g.draw(), 16838);
  EXPECT_EQ(g.draw(), 5758);
}

TEST(Generator, RattleDrawsTwoForEverySixUnits) {
  EXPECT_EQ(rattle_draws(0), 0u);
  EXPECT_EQ(rattle_draws(-3), 0u);
  EXPECT_EQ(rattle_draws(6), 2u);
  EXPECT_EQ(rattle_draws(7), 4u);
  EXPECT_EQ(rattle_draws(500), 168u);
}

}  // namespace
