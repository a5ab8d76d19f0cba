/*
 * Builds the tables that the odds are worked out from, and holds small helpers for draw odds and
 * line sets. build_model asks the two given rules once for every resting position and stores the
 * answers, so later users read tables and need not call the rules.
 */
#include "par/reel_model.h"

#include <bit>

namespace par {

ReelModel ReelModel::without_hold_back() const {
  ReelModel m = *this;
  m.holdBackOdds = 0;
  return m;
}

ReelModel build_model(int positions, double stopOdds, double holdBackOdds, int holdBackWin, std::vector<int> rowPays,
                      const std::function<int(int lineSet, const Stops&)>& winOf,
                      const std::function<int(int line, const Stops&)>& rowOf) {
  ReelModel m;
  m.positions = positions;
  m.stopOdds = stopOdds;
  m.holdBackOdds = holdBackOdds;
  m.holdBackWin = holdBackWin;
  m.rowPays = std::move(rowPays);
  m.win.assign(LINE_SETS, {});
  // The tables are sized by states(), which needs positions set first.
  m.row.assign(LINES, std::vector<int8_t>(m.states()));
  for (int set = 1; set < LINE_SETS; ++set) m.win[set].resize(m.states());
  for (int state = 0; state < m.states(); ++state) {
    const Stops s = m.stops_of(state);
    // The tables are narrow: wins must fit 16 bits, and rows, NO_ROW included, 8 bits.
    for (int set = 1; set < LINE_SETS; ++set) m.win[set][state] = static_cast<int16_t>(winOf(set, s));
    for (int line = 0; line < LINES; ++line) m.row[line][state] = static_cast<int8_t>(rowOf(line, s));
  }
  return m;
}

double multiple_odds(int divisor) {
  if (divisor <= 0) return 0;
  constexpr int VALUES = 32768;
  // Counts the multiples from 0 to 32767, with 0 itself as the added 1. For 15 that is 2184 + 1 =
  // 2185 of 32 768, or 1 in 14.997.
  return static_cast<double>((VALUES - 1) / divisor + 1) / VALUES;
}

int lines_in(int lineSet) { return std::popcount(static_cast<unsigned>(lineSet)); }

std::string line_set_name(int lineSet) {
  std::string name;
  for (int k = 0; k < LINES; ++k) {
    if (!(lineSet & (1 << k))) continue;
    // A run of consecutive lines is written as a range.
    int end = k;
    while (end + 1 < LINES && (lineSet & (1 << (end + 1)))) ++end;
    if (!name.empty()) name += "+";
    name += std::to_string(k + 1);
    if (end > k) name += "-" + std::to_string(end + 1);
    k = end;
  }
  return name;
}

}  // namespace par
