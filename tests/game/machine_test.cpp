// The machine's rules: reel strips, pay lines, the pay table and the evaluation of the bet lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "game/machine.h"
#include "game/main.h"
#include "game/sprites.h"
#include "platform/headless_host.h"

namespace {

using Lines = std::array<int8_t, 5>;
// A bet entry is 1 when the line is bet and -1 when it is not. The entries of `winLines` use the
// same two values, so these constants also serve as expected results.
constexpr Lines ALL_BET = {1, 1, 1, 1, 1};
constexpr Lines NONE_BET = {-1, -1, -1, -1, -1};

// A stop is the strip index shown in the middle row of its reel, so the top row shows stop - 1 and
// the bottom row stop + 1. The values go in unchecked, which lets a test set a stop that is off
// the strip, such as -100.
void set_stops(int s0, int s1, int s2) {
  machineState.reelStops[0] = static_cast<int8_t>(s0);
  machineState.reelStops[1] = static_cast<int8_t>(s1);
  machineState.reelStops[2] = static_cast<int8_t>(s2);
}

void set_bets(const Lines& bets) {
  for (int k = 0; k < 5; ++k) machineState.lineBets[k] = bets[k];
}

// Copies the raw array into a `Lines`, because `EXPECT_EQ` on two built-in arrays would compare
// addresses, not elements.
Lines win_lines() {
  Lines w{};
  for (int k = 0; k < 5; ++k) w[k] = machineState.winLines[k];
  return w;
}

// `machineState` is a global shared by the tests, so it is reset before each one. Without that,
// the stops, bets or counters set by one test would leak into the next and make the results depend
// on the order of the tests.
class MachineRules : public ::testing::Test {
 protected:
  void SetUp() override { reset_machine_state(); }
};

TEST_F(MachineRules, ProgramStartValues) {
  const MachineState& s = machineState;
  EXPECT_EQ(s.credits, 0);
  EXPECT_EQ(s.winnings, 0);
  EXPECT_EQ(s.lastWin, 0);
  EXPECT_EQ(s.moneyIn, 0);
  EXPECT_EQ(s.moneyOut, 0);
  for (int k = 0; k < 5; ++k) {
    // Lines and lamps start at -1, which means off. The counters start at 0, but 0 is not the off
    // value of a line.
    EXPECT_EQ(s.lineBets[k], -1);
    EXPECT_EQ(s.winLines[k], -1);
  }
  for (int8_t phase : s.lampPhase) EXPECT_EQ(phase, -1);
  EXPECT_EQ(s.betSource, 0);
  EXPECT_EQ(s.lampCount, 0);
  EXPECT_EQ(s.holdBackDivisor, 8);
  EXPECT_EQ(s.trayLevel, 0);
  EXPECT_EQ(s.trayFilled, 0);
  EXPECT_EQ(s.pressedButton, 0);
  EXPECT_EQ(s.introMode, 0);
  EXPECT_EQ(s.pagesEnabled, 1);
}

// The stored widths of the state: 8-bit flags and settings, 16-bit counters; the money of the
// run is kept wider so that it cannot wrap.
template <typename Field, typename Want>
constexpr bool has_type = std::is_same_v<std::remove_cv_t<std::remove_all_extents_t<Field>>, Want>;
static_assert(has_type<decltype(MachineState::credits), int16_t>);
static_assert(has_type<decltype(MachineState::winnings), int16_t>);
static_assert(has_type<decltype(MachineState::lastWin), int16_t>);
static_assert(has_type<decltype(MachineState::moneyIn), int32_t>);
static_assert(has_type<decltype(MachineState::moneyOut), int32_t>);
static_assert(has_type<decltype(MachineState::lineBets), int8_t>);
// `has_type` strips the array dimensions and compares the element type alone, so the length of
// each array field needs an assertion of its own.
static_assert(std::extent_v<decltype(MachineState::lineBets)> == 5);
static_assert(has_type<decltype(MachineState::betSource), uint8_t>);
static_assert(has_type<decltype(MachineState::reelStops), int8_t>);
static_assert(std::extent_v<decltype(MachineState::reelStops)> == 3);
static_assert(has_type<decltype(MachineState::winLines), int8_t>);
static_assert(std::extent_v<decltype(MachineState::winLines)> == 5);
static_assert(has_type<decltype(MachineState::lampPhase), int8_t>);
static_assert(std::extent_v<decltype(MachineState::lampPhase)> == 7);
static_assert(has_type<decltype(MachineState::lampCount), int16_t>);
static_assert(has_type<decltype(MachineState::holdBackDivisor), int16_t>);
static_assert(has_type<decltype(MachineState::trayLevel), int16_t>);
static_assert(has_type<decltype(MachineState::trayFilled), int16_t>);
static_assert(has_type<decltype(MachineState::pressedButton), int8_t>);
static_assert(has_type<decltype(MachineState::speedDelay), int16_t>);
static_assert(has_type<decltype(MachineState::introMode), uint8_t>);
static_assert(has_type<decltype(MachineState::pagesEnabled), uint8_t>);
// Both tables are two-dimensional. All their dimensions are removed before the element type is
// compared, and a const qualifier on a table does not matter.
static_assert(has_type<decltype(reelStrips), int8_t> && has_type<decltype(PAY_TABLE), int16_t>);

// The machine's tables symbol by symbol.
TEST_F(MachineRules, StripsAndPayTableHoldTheMachinesSymbols) {
  // Each strip is 24 positions long and is stored with 26 entries: indexes 1 to 24 are the stops,
  // while 0 and 25 repeat the far ends.
  const int strips[3][26] = {
      {4, 3, 8, 2, 4, 3, 2, 5, 0, 7, 3, 2, 8, 6, 8, 8, 5, 4, 3, 5, 4, 2, 4, 5, 4, 3},
      {7, 3, 4, 0, 6, 5, 0, 2, 4, 2, 8, 6, 4, 4, 5, 6, 7, 3, 2, 4, 2, 0, 6, 8, 7, 3},
      {9, 3, 7, 5, 6, 4, 9, 3, 6, 0, 9, 5, 6, 3, 9, 8, 2, 4, 4, 3, 2, 9, 8, 1, 9, 3},
  };
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; i < 26; ++i) EXPECT_EQ(reelStrips[r][i], strips[r][i]) << "reel " << r << " index " << i;
  }
  // The first three columns are the symbols on reels 0 to 2 and the last is the pay. 99 stands for
  // any symbol. The order of the rows counts, since several rows can fit the same line.
  const int pays[18][4] = {
      {3, 3, 3, 20},   {8, 8, 8, 20},   {8, 8, 9, 20},  {4, 4, 4, 15},  {4, 4, 9, 15},  {6, 6, 6, 10},
      {5, 5, 5, 10},   {2, 2, 2, 10},   {6, 6, 9, 10},  {5, 5, 9, 10},  {2, 2, 9, 10},  {7, 7, 7, 8},
      {7, 7, 9, 8},    {0, 0, 0, 8},    {0, 0, 1, 8},   {0, 0, 99, 4},  {99, 99, 1, 4}, {0, 99, 99, 2},
  };
  for (int row = 0; row < 18; ++row) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(PAY_TABLE[row][k], pays[row][k]) << "row " << row << " column " << k;
  }
  EXPECT_EQ(ANY_SYMBOL, 99);
}

// Stop 1 shows indexes 0, 1 and 2, and stop 24 shows 23, 24 and 25. With index 0 equal to 24 and
// index 25 equal to 1, the neighbours are right at both ends and a lookup needs no modulo. A
// change to a symbol at either end of a strip must be made in both places.
TEST_F(MachineRules, StripsRepeatTheirEndsSoThatNoRowWraps) {
  for (int r = 0; r < REEL_COUNT; ++r) {
    EXPECT_EQ(reelStrips[r][0], reelStrips[r][24]) << "reel " << r;
    EXPECT_EQ(reelStrips[r][25], reelStrips[r][1]) << "reel " << r;
  }
  // Symbols 1 and 9 occur on the last reel only.
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < STRIP_LENGTH + 2; ++i) {
      EXPECT_NE(reelStrips[r][i], 1);
      EXPECT_NE(reelStrips[r][i], 9);
    }
  }
}

TEST_F(MachineRules, WildcardsOnlyInTheLastThreeRows) {
  for (int row = 0; row < 18; ++row) {
    bool wild = false;
    for (int r = 0; r < 3; ++r) wild = wild || PAY_TABLE[row][r] == ANY_SYMBOL;
    // Rows 15 to 17 pay 4, 4 and 2, while the exact rows pay 8 or more. A new row has to keep this
    // split, or a search that stops at the first match could return the lower pay.
    EXPECT_EQ(wild, row >= 15) << "row " << row;
    // The exact rows all pay more than any wildcard row, so the first match is the best one.
    if (row < 15) {
      EXPECT_GT(PAY_TABLE[row][3], 4);
    }
  }
}

// The offsets are per reel and are added to the stops: -1 is the top row, 0 the middle and 1 the
// bottom.
struct MatchCase {
  int stops[3];
  int offsets[3];
  int16_t pay;
  const char* why;
};

// The cases pin down which row wins when several fit. For example, stops 8, 1, 23 with offsets 0
// read the symbols 0, 3, 1. That fits row 16 (any, any, 1) for 4 and row 17 (0, any, any) for 2,
// and the earlier row gives 4.
TEST_F(MachineRules, MatchLineTable) {
  const MatchCase cases[] = {
      {{1, 1, 1}, {0, 0, 0}, 20, "3 3 3, row 0"},
      {{2, 2, 2}, {0, 0, 0}, 0, "8 4 7 pays nothing"},
      {{2, 2, 2}, {-1, -1, -1}, 20, "top row 3 3 3"},
      {{24, 24, 24}, {1, 1, 1}, 20, "bottom row reads index 25: 3 3 3"},
      {{24, 24, 24}, {-1, -1, -1}, 4, "5 8 1 by row 16"},
      {{24, 24, 24}, {1, 0, -1}, 4, "3 7 1 by row 16"},
      {{24, 24, 24}, {0, 0, 0}, 0, "4 7 9"},
      {{24, 24, 24}, {-1, 0, 1}, 0, "5 7 3"},
      {{8, 3, 9}, {0, 0, 0}, 8, "0 0 0 by row 13, not 4 by row 15"},
      {{8, 3, 6}, {0, 0, 0}, 4, "0 0 9 by row 15"},
      {{8, 3, 23}, {0, 0, 0}, 8, "0 0 1 by row 14, not by rows 15 or 16"},
      {{8, 1, 23}, {0, 0, 0}, 4, "0 3 1 by row 16 before row 17"},
      {{8, 1, 1}, {0, 0, 0}, 2, "0 3 3 by row 17"},
      {{1, 1, 6}, {0, 0, 0}, 0, "3 3 9: no such row"},
      {{2, 10, 6}, {0, 0, 0}, 20, "8 8 9, row 2"},
      {{1, 1, 1}, {-1, 0, 1}, 0, "4 3 7"},
  };
  for (const MatchCase& c : cases) {
    set_stops(c.stops[0], c.stops[1], c.stops[2]);
    EXPECT_EQ(match_line(static_cast<int16_t>(c.offsets[0]), static_cast<int16_t>(c.offsets[1]),
                         static_cast<int16_t>(c.offsets[2])),
              c.pay)
        << c.why;
  }
}

// The valid indexes are 0 to 25. The three calls reach -1 (0 - 1), 26 (25 + 1) and -100 on at
// least one reel, and each has to return a pay of 0.
TEST_F(MachineRules, MatchLineOutsideTheStripReadsNothing) {
  set_stops(0, 1, 1);
  EXPECT_EQ(match_line(-1, 0, 0), 0);
  set_stops(25, 25, 25);
  EXPECT_EQ(match_line(1, 1, 1), 0);
  set_stops(-100, 1, 1);
  EXPECT_EQ(match_line(0, 0, 0), 0);
}

struct EvalCase {
  int stops[3];
  Lines bets;
  int16_t win;
  Lines won;
  const char* why;
};

// At stops 24, 24, 24 the middle row is 4 7 9 and pays nothing, the bottom row 3 3 3 pays 20, the
// top row 5 8 1 pays 4, and the rising diagonal 3 7 1 pays 4. The falling diagonal 5 7 3 pays
// nothing. The win is the best pay times the paying lines, 20 * 3 = 60, and not the sum 20 + 4 + 4
// = 28.
TEST_F(MachineRules, EvaluateLinesPeekTable) {
  const EvalCase cases[] = {
      {{1, 1, 1}, ALL_BET, 20, {1, -1, -1, -1, -1}, "only the middle row wins"},
      {{24, 24, 24}, ALL_BET, 60, {-1, 1, 1, 1, -1}, "best pay 20 times three lines, not 28"},
      {{2, 2, 2}, {1, -1, -1, -1, -1}, 0, NONE_BET, "the winning top row is not bet"},
      {{8, 3, 9}, {1, -1, -1, -1, -1}, 8, {1, -1, -1, -1, -1}, "0 0 0"},
      {{8, 3, 6}, {1, -1, -1, -1, -1}, 4, {1, -1, -1, -1, -1}, "0 0 9"},
      {{1, 1, 6}, {1, -1, -1, -1, -1}, 0, NONE_BET, "3 3 9"},
      {{24, 24, 24}, NONE_BET, 0, NONE_BET, "nothing bet"},
      {{24, 24, 24}, {-1, -1, 1, -1, -1}, 4, {-1, -1, 1, -1, -1}, "top row alone"},
      {{24, 24, 24}, {0, 0, 0, 0, 0}, 0, NONE_BET, "0 is not a bet"},
  };
  for (const EvalCase& c : cases) {
    set_stops(c.stops[0], c.stops[1], c.stops[2]);
    set_bets(c.bets);
    for (auto& w : machineState.winLines) w = 1;  // rewritten by every evaluation
    EXPECT_EQ(evaluate_lines(1), c.win) << c.why;
    EXPECT_EQ(win_lines(), c.won) << c.why;
  }
}

// Mode 1 returns the win and marks `winLines`, but must leave the money and the bets alone, so a
// caller can ask what a position would pay. The counters start at non-zero values so that a reset
// to 0 would show as well.
TEST_F(MachineRules, PeekChangesNoCounter) {
  set_stops(24, 24, 24);
  set_bets(ALL_BET);
  machineState.winnings = 7;
  machineState.lastWin = 3;
  EXPECT_EQ(evaluate_lines(1), 60);
  EXPECT_EQ(machineState.winnings, 7);
  EXPECT_EQ(machineState.lastWin, 3);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(machineState.lineBets[k], 1);
}

TEST_F(MachineRules, PresentModeWithoutWinLeavesTheCounters) {
  // Values other than 1 must all behave alike when nothing is won: no counter moves, and `lastWin`
  // keeps the previous win.
  for (uint8_t mode : {0, 2, 255}) {
    set_stops(2, 2, 2);
    set_bets({1, -1, -1, -1, -1});
    machineState.winnings = 9;
    machineState.lastWin = 4;
    EXPECT_EQ(evaluate_lines(mode), 0);
    EXPECT_EQ(machineState.winnings, 9);
    EXPECT_EQ(machineState.lastWin, 4);
    EXPECT_EQ(win_lines(), NONE_BET);

    // Three lines of this position would pay, but none is bet, so the result must still be 0.
    set_stops(24, 24, 24);
    set_bets(NONE_BET);
    EXPECT_EQ(evaluate_lines(mode), 0);
    EXPECT_EQ(machineState.winnings, 9);
    EXPECT_EQ(win_lines(), NONE_BET);
  }
}

// Every position and every choice of bet lines: the win is the best single-line pay times the
// number of lines that pay, never more than 100, and only bet lines show as won.
TEST_F(MachineRules, EveryPositionAndBetChoice) {
  int16_t largest = 0;
  for (int s0 = 1; s0 <= 24; ++s0) {
    for (int s1 = 1; s1 <= 24; ++s1) {
      for (int s2 = 1; s2 <= 24; ++s2) {
        set_stops(s0, s1, s2);
        int16_t pays[5];
        // The pay of a line depends on the stops and not on the bets, so it is worked out once per
        // position and reused for the 32 bet choices.
        for (int k = 0; k < 5; ++k) pays[k] = match_line(PAY_LINES[k][0], PAY_LINES[k][1], PAY_LINES[k][2]);
        // Bit k of the mask bets line k, so 0 is no bet and 31 is all five.
        for (int mask = 0; mask < 32; ++mask) {
          int16_t best = 0;
          int16_t count = 0;
          for (int k = 0; k < 5; ++k) {
            const bool bet = (mask >> k) & 1;
            machineState.lineBets[k] = bet ? 1 : -1;
            if (bet && pays[k] > 0) {
              best = std::max(best, pays[k]);
              ++count;
            }
          }
          const int16_t win = evaluate_lines(1);
          // `ASSERT` ends the test at the first mismatch. The loops make 24 * 24 * 24 * 32 =
          // 442368 evaluations, and one wrong rule could otherwise report a failure for a great
          // many of them.
          ASSERT_EQ(win, best * count) << s0 << " " << s1 << " " << s2 << " mask " << mask;
          for (int k = 0; k < 5; ++k) {
            ASSERT_EQ(machineState.winLines[k], ((mask >> k) & 1) && pays[k] > 0 ? 1 : -1);
          }
          largest = std::max(largest, win);
        }
      }
    }
  }
  // The highest single pay is 20 and there are five lines, so 100 is the ceiling. The lower bound
  // shows that the search did meet real wins.
  EXPECT_LE(largest, 100);
  EXPECT_GE(largest, 60);  // (24, 24, 24) alone gives 60
}

// The order matters, since index k also selects the entry in `lineBets` and `winLines`: middle,
// bottom, top, the diagonal rising from left to right, then the falling one.
TEST_F(MachineRules, PayLinePaths) {
  const int8_t expected[5][3] = {{0, 0, 0}, {1, 1, 1}, {-1, -1, -1}, {1, 0, -1}, {-1, 0, 1}};
  for (int k = 0; k < 5; ++k) {
    for (int r = 0; r < 3; ++r) EXPECT_EQ(PAY_LINES[k][r], expected[k][r]);
  }
}

// Present mode hands a win to the win display, which counts it into the winnings.
TEST(MachinePresent, WinIsCountedIntoTheWinnings) {
  // This test is outside the `MachineRules` fixture, so it creates the host and resets the state
  // itself.
  pc::HeadlessHost m;
  reset_program_state();
  // Blank digit pictures are enough for the counters.
  std::vector<std::vector<uint8_t>> blocks(11, std::vector<uint8_t>(4 + 10 * 14, 7));
  for (int i = 0; i < 11; ++i) {
    // Each block is a 4-byte header followed by 10 * 14 pixel bytes. `digitSprites` only points
    // into `blocks`, which must outlive every drawing of a digit.
    Sprite* sprite = reinterpret_cast<Sprite*>(blocks[i].data());
    sprite->width = 10;
    sprite->height = 14;
    digitSprites[i] = sprite;
  }
  set_stops(24, 24, 24);
  set_bets(ALL_BET);
  machineState.winnings = 10;
  // The same position pays 60 in peek mode, but here the win also reaches the counters: 10 + 60 =
  // 70.
  EXPECT_EQ(evaluate_lines(0), 60);
  EXPECT_EQ(machineState.winnings, 70);
  EXPECT_EQ(machineState.lastWin, 60);
  EXPECT_EQ(win_lines(), (Lines{-1, 1, 1, 1, -1}));
  // The blocks are freed when the test ends, so the global pointers are cleared first and do not
  // dangle in later tests.
  for (auto& sprite : digitSprites) sprite = nullptr;
}

}  // namespace
