// The sheet as JSON (par.json): every figure, for the plots and for anyone who wants the numbers.
#pragma once

#include <ostream>

#include "par/sheet.h"

namespace par {

void write_sheet_json(const ParSheet& sheet, std::ostream& out);

// The quantiles and the "lasting at least" marks that the bankroll figures give.
constexpr double LIFE_QUANTILES[] = {0.1, 0.25, 0.5, 0.75, 0.9, 0.99};
constexpr int64_t LIFE_MARKS[] = {5, 10, 25, 50, 100, 250, 500, 1000};

}  // namespace par
