// The machine's symbols by name, and its tables as the sheet shows them.
#pragma once

#include <string>
#include <vector>

namespace par {

constexpr int SYMBOLS = 10;
// Symbol n is drawn as this picture (make_assets draws them in this order).
extern const char* const SYMBOL_NAMES[SYMBOLS];
// A symbol's name; "any" for the pay table's wildcard.
std::string symbol_name(int symbol);
// "seven seven seven", "cherry any any"
std::string row_names(int row);
// How many times each symbol stands on each reel's strip (positions 1..24): counts[reel][symbol].
std::vector<std::vector<int>> symbol_counts();

}  // namespace par
