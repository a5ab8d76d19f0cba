// The sheet as JSON (par.json): every figure, for the plots and for anyone who wants the numbers.
#pragma once

#include <ostream>

#include "par/json_writer.h"
#include "par/sheet.h"

namespace par {

void write_sheet_json(const ParSheet& sheet, std::ostream& out);

// The parts of par.json that come from the machine's tables and the exact chain; the check of
// the committed sheet compares these.
constexpr const char* EXACT_PARTS[] = {"machine", "generator", "rules", "exact", "lab"};

// Pieces of write_sheet_json: the machine's tables and its generator, the lab's figures, the
// short runs and coin sessions, and the generator's assessment.
void write_machine_json(JsonWriter& j);
void write_lab_json(const ParSheet& s, JsonWriter& j);
void write_play_json(const ParSheet& s, JsonWriter& j);
void write_assessment_json(const Assessment& a, JsonWriter& j);

// The quantiles and the "lasting at least" marks that the bankroll figures give.
constexpr double LIFE_QUANTILES[] = {0.1, 0.25, 0.5, 0.75, 0.9, 0.99};
constexpr int64_t LIFE_MARKS[] = {5, 10, 25, 50, 100, 250, 500, 1000};

}  // namespace par
