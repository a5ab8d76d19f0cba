/*
 * Turns symbol numbers and the game's tables into text and counts. Rows are read from PAY_TABLE
 * and strips from reelStrips at each call, so the results follow the game's data.
 */
#include "par/symbols.h"

#include "game/machine.h"

namespace par {

const char* const SYMBOL_NAMES[SYMBOLS] = {"cherry", "melon", "lemon", "seven", "bell",
                                           "orange", "plum",  "grapes", "BAR",  "jester"};

std::string symbol_name(int symbol) {
  if (symbol == ANY_SYMBOL) return "any";
  // A number outside the table still gets a printable name: 12 becomes "symbol 12".
  return symbol >= 0 && symbol < SYMBOLS ? SYMBOL_NAMES[symbol] : "symbol " + std::to_string(symbol);
}

std::string row_names(int row) {
  std::string s;
  for (int r = 0; r < REEL_COUNT; ++r) s += (r > 0 ? " " : "") + symbol_name(PAY_TABLE[row][r]);
  return s;
}

std::vector<std::vector<int>> symbol_counts() {
  std::vector<std::vector<int>> counts(REEL_COUNT, std::vector<int>(SYMBOLS, 0));
  for (int r = 0; r < REEL_COUNT; ++r)
    for (int position = 1; position <= STRIP_LENGTH; ++position) ++counts[r][reelStrips[r][position]];
  return counts;
}

}  // namespace par
