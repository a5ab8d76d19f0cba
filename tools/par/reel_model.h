// What the odds of the machine depend on, in a form that the exact chain, the fast draw model
// and the tests share: the reels' resting positions, the stop odds of a frame, the hold-back rule,
// and for every resting position the win of every set of bet lines and the pay-table row of every
// line. The game's own model is built in game_model.h; the tests build tiny ones by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace par {

constexpr int REELS = 3;
constexpr int LINES = 5;
constexpr int LINE_SETS = 1 << LINES;  // bit k of a line set is line k; set 0 bets nothing
constexpr int NO_ROW = -1;

// Resting positions 0..positions-1 of the three reels, as one index.
struct Stops {
  int p[REELS];
};

struct ReelModel {
  int positions = 0;           // per reel
  double stopOdds = 0;         // a frame's stop event happens
  double holdBackOdds = 0;     // the hold-back draw of a stop event of the last reel hits
  int holdBackWin = 0;         // a peek win above this may be held back
  std::vector<int> rowPays;    // pay of each pay-table row
  // win[lineSet][state] for line sets 1..31 (entry 0 stays empty), state = index(stops).
  std::vector<std::vector<int16_t>> win;
  // row[line][state]: the pay-table row that line shows, or NO_ROW.
  std::vector<std::vector<int8_t>> row;

  int states() const { return positions * positions * positions; }
  int index(const Stops& s) const { return (s.p[0] * positions + s.p[1]) * positions + s.p[2]; }
  Stops stops_of(int state) const {
    return Stops{{state / (positions * positions), (state / positions) % positions, state % positions}};
  }
  // The model with the hold-back rule switched off.
  ReelModel without_hold_back() const;
};

// Fills win and row from a rule for the win of a line set and one for the row of a line.
ReelModel build_model(int positions, double stopOdds, double holdBackOdds, int holdBackWin, std::vector<int> rowPays,
                      const std::function<int(int lineSet, const Stops&)>& winOf,
                      const std::function<int(int line, const Stops&)>& rowOf);

// The odds that a draw of the program's 15-bit generator (0..32767, every value equally likely)
// is a multiple of `divisor`; 0 for a divisor of 0 or less, as the game then never holds back.
double multiple_odds(int divisor);

int lines_in(int lineSet);
// "1", "1-2", "1+3+5": the lines of a set as the player numbers them (1..5).
std::string line_set_name(int lineSet);
// The sets a player makes with the line buttons in order: line 1, lines 1-2, ..., all five.
constexpr int BUTTON_SETS[LINES] = {0x01, 0x03, 0x07, 0x0F, 0x1F};

}  // namespace par
