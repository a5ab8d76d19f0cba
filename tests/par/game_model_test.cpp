// The game's model: wins and pay-table rows at positions whose symbols are known.
#include <gtest/gtest.h>

#include "game/machine.h"
#include "par/game_model.h"

namespace {

using namespace par;

// Checks the model at chosen stops: the pay-table row and win, the draw odds, and that building it
// leaves the global machine state alone. Tests that build a model reset that state first; the last
// one covers only line-set names.
struct RowCase {
  int stops[3];  // the game's stop numbers 1..24
  int line;
  int row;
};

TEST(GameModel, EachLineShowsTheRowThatPaysIt) {
  reset_machine_state();
  const ReelModel m = game_model(HOLD_BACK_DIVISOR);
  const RowCase cases[] = {
      {{1, 1, 1}, 0, 0},      // 3 3 3
      {{24, 24, 24}, 1, 0},   // bottom row 3 3 3
      {{24, 24, 24}, 2, 16},  // top row 5 8 1: any any 1
      {{24, 24, 24}, 3, 16},  // 3 7 1
      {{24, 24, 24}, 0, NO_ROW},
      {{8, 3, 9}, 0, 13},     // 0 0 0 pays 8 by row 13, not 4 by row 15
      {{8, 3, 6}, 0, 15},     // 0 0 9
      {{1, 1, 6}, 0, NO_ROW}, // 3 3 9 pays nothing
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stops[0] << " " << c.stops[1] << " " << c.stops[2] << " line " << c.line);
    // The model counts positions from 0, so the game's stop 24 is position 23.
    const int state = m.index(Stops{{c.stops[0] - 1, c.stops[1] - 1, c.stops[2] - 1}});
    EXPECT_EQ(m.row[c.line][state], c.row);
  }
  // The best single-line pay times the lines that won.
  EXPECT_EQ(m.win[0x1F][m.index(Stops{{23, 23, 23}})], 60);
  // These are positions, not stops: 1, 1, 1 is stop 2 on each reel, so the row 0 found above for
  // stops 1, 1, 1 doesn't apply.
  EXPECT_EQ(m.win[0x01][m.index(Stops{{1, 1, 1}})], 0);
}

TEST(GameModel, OddsOfTheFifteenBitDraws) {
  reset_machine_state();
  const ReelModel m = game_model(HOLD_BACK_DIVISOR);
  // 32760 / 15 is 2184, and the draw 0 counts too.
  EXPECT_DOUBLE_EQ(m.stopOdds, 2185.0 / 32768);  // 0, 15, ..., 32760
  EXPECT_DOUBLE_EQ(m.holdBackOdds, 1.0 / 8);
  EXPECT_EQ(m.holdBackWin, 10);
  // Multiples of 0 get odds 0; every draw is a multiple of 1, and only the draw 0 is one of 32768.
  EXPECT_EQ(multiple_odds(0), 0);
  EXPECT_DOUBLE_EQ(multiple_odds(1), 1);
  EXPECT_DOUBLE_EQ(multiple_odds(32768), 1.0 / 32768);
}

TEST(GameModel, BuildingItLeavesTheMachineStateAsItWas) {
  reset_machine_state();
  machineState.reelStops[0] = 5;
  machineState.lineBets[3] = 1;
  game_model(HOLD_BACK_DIVISOR);
  EXPECT_EQ(machineState.reelStops[0], 5);
  EXPECT_EQ(machineState.lineBets[3], 1);
  // Not set above, so it must still hold the reset's value.
  EXPECT_EQ(machineState.lineBets[0], -1);
}

TEST(LineSets, NamesAsThePlayerCountsTheLines) {
  const std::pair<int, const char*> cases[] = {{0x01, "1"},     {0x03, "1-2"}, {0x1F, "1-5"},
                                               {0x15, "1+3+5"}, {0x1B, "1-2+4-5"}, {0x10, "5"}};
  for (const auto& [set, name] : cases) EXPECT_EQ(line_set_name(set), name);
}

}  // namespace
