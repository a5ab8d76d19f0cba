// The game's own play against the exact figures. The game's code itself runs a short run in
// worker processes, which must agree spin by spin with the fast draw model; the fast model, the
// game's draws without drawing or sound, then runs long enough for intervals that can tell the
// machine with its hold-back rule from the machine without it.
#include <gtest/gtest.h>

#include "game/machine.h"
#include "par/estimates.h"
#include "par/exact.h"
#include "par/fast_spin.h"
#include "par/game_model.h"
#include "par/simulation.h"
#include "par/models.h"

namespace {

using namespace par;

const ReelModel& reel_model() { return partest::game_reel_model(); }

template <typename G>
std::vector<SpinRecord> fast_records(const ReelModel& m, int lineSet, G& g, Stops stops, int64_t n) {
  const FastSpin fast(m, HOLD_BACK_DIVISOR, lineSet);
  std::vector<SpinRecord> records(n);
  for (SpinRecord& r : records) {
    r.win = static_cast<uint8_t>(fast.spin(g, stops));
    for (int k = 0; k < REELS; ++k) r.stops[k] = static_cast<uint8_t>(stops.p[k]);
  }
  return records;
}

TEST(Simulation, WorkersPlayOneUnbrokenRunOfTheGame) {
  SimulationPlan plan;
  plan.lineSet = 0x1F;
  plan.spins = 1200;
  plan.seed = 77;
  plan.workers = 3;
  const SimulationRun run = simulate(reel_model(), HOLD_BACK_DIVISOR, plan);
  ASSERT_EQ(run.records.size(), 1200u);
  EXPECT_EQ(run.workers, 3);
  // Every spin and every worker's end agrees with the fast model's run from start-up.
  EXPECT_EQ(run.fastModelMismatches, 0);
  EXPECT_GT(run.cpuSeconds, 0);
  const ExactSet exact = exact_set(reel_model(), plan.lineSet);
  const EstimatedFigures f = estimate(reel_model(), exact.figures, run.records);
  EXPECT_EQ(f.winMismatches, 0);
  EXPECT_TRUE(f.rtp.holds(exact.figures.rtp)) << f.rtp.low << " " << f.rtp.high;
}

TEST(Simulation, AnIdealGeneratorGivesOtherSpinsOfTheSameMachine) {
  SimulationPlan plan;
  plan.lineSet = 0x01;
  plan.spins = 1000;
  plan.ideal = true;
  plan.workers = 2;
  const SimulationRun run = simulate(reel_model(), HOLD_BACK_DIVISOR, plan);
  EXPECT_EQ(run.fastModelMismatches, -1);
  const EstimatedFigures f = estimate(reel_model(), exact_set(reel_model(), plan.lineSet).figures, run.records);
  EXPECT_EQ(f.winMismatches, 0);
  // Not the program's run (which the fast model gives, as the test above shows): the ideal
  // generator's spins rest elsewhere.
  RunState s = start_up_state(plan.seed, reel_model().positions);
  const std::vector<SpinRecord> own = fast_records(reel_model(), plan.lineSet, s.generator, s.stops, plan.spins);
  int same = 0;
  for (size_t i = 0; i < run.records.size(); ++i) same += run.records[i].stops[2] == own[i].stops[2];
  EXPECT_LT(same, 200);
}

void expect_agreement(const ReelModel& m, int lineSet, const std::vector<SpinRecord>& records) {
  const ExactSet exact = exact_set(m, lineSet);
  const EstimatedFigures f = estimate(m, exact.figures, records);
  EXPECT_TRUE(f.rtp.holds(exact.figures.rtp)) << exact.figures.rtp << " not in " << f.rtp.low << " " << f.rtp.high;
  EXPECT_TRUE(f.hitRate.holds(exact.figures.hitRate));
  EXPECT_TRUE(f.bigWinRate.holds(exact.figures.bigWinRate));
  EXPECT_TRUE(f.sd.holds(exact.figures.sd));
  // The intervals are narrow enough to tell the rule apart: without it the figures lie outside.
  EXPECT_FALSE(f.rtp.holds(exact.withoutHoldBack.rtp));
  EXPECT_FALSE(f.bigWinRate.holds(exact.withoutHoldBack.bigWinRate));
}

constexpr int64_t LONG_RUN = 250000;

TEST(Simulation, TheProgramsGeneratorAgreesWithTheExactFigures) {
  for (int set : {0x01, 0x1F}) {
    SCOPED_TRACE(line_set_name(set));
    RunState s = start_up_state(1, reel_model().positions);
    expect_agreement(reel_model(), set, fast_records(reel_model(), set, s.generator, s.stops, LONG_RUN));
  }
}

TEST(Simulation, AnIdealGeneratorAgreesWithTheExactFigures) {
  IdealGenerator g;
  g.engine.seed(2024);
  expect_agreement(reel_model(), 0x1F, fast_records(reel_model(), 0x1F, g, Stops{{0, 0, 0}}, LONG_RUN));
}

TEST(Estimates, IntervalsOfAKnownMixture) {
  // Wins 0 and 10 in a fixed pattern: a share of a quarter, known exactly.
  std::vector<SpinRecord> records(40000, SpinRecord{0, {0, 0, 0}});
  for (size_t i = 0; i < records.size(); i += 4) records[i].win = 10;
  const ReelModel m = build_model(
      1, 1, 0, 10, {10}, [](int, const Stops&) { return 0; }, [](int, const Stops&) { return NO_ROW; });
  Figures exact;
  exact.lineSet = 0x01;
  exact.wins = {{0, 0.75}, {10, 0.25}};
  const EstimatedFigures f = estimate(m, exact, records);
  EXPECT_DOUBLE_EQ(f.rtp.value, 2.5);
  EXPECT_DOUBLE_EQ(f.hitRate.value, 0.25);
  EXPECT_TRUE(f.winShares[1].holds(0.25));
  EXPECT_FALSE(f.winShares[1].holds(0.27));  // the Wilson interval is about ±0.4 points
  EXPECT_NEAR(f.sd.value, std::sqrt(25.0 - 6.25) * std::sqrt(40000.0 / 39999), 1e-9);
  // The model pays nothing at its one position, so every winning spin disagrees with it.
  EXPECT_EQ(f.winMismatches, 10000);
  EXPECT_EQ(f.runningRtp.back().first, 40000);
  EXPECT_DOUBLE_EQ(f.runningRtp.back().second, 2.5);
  EXPECT_THROW(estimate(m, exact, std::vector<SpinRecord>(MIN_SPINS - 1)), std::invalid_argument);
}

}  // namespace
