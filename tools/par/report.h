// The sheet as a Markdown report (report.md).
#pragma once

#include <ostream>

#include "par/sheet.h"

namespace par {

// `plotsMade`: whether the PNG plots exist beside the report, so that it shows them.
void write_report(const ParSheet& sheet, bool plotsMade, std::ostream& out);

// The report's sections, each in a file of its own.
void write_opening_table(const ParSheet& s, std::ostream& o);
void write_machine_section(std::ostream& o, bool plotsMade);
void write_lab_section(const ParSheet& s, std::ostream& o);
void write_cycle_section(const ParSheet& s, std::ostream& o);
// How far a cycle's RTP is from the exact one, in units of the scatter an ideal run of the same
// length would show (consecutive spins' covariance included).
double cycle_z(const ParSheet& s, const CycleFigures& c);
void write_bankroll_section(const ParSheet& s, std::ostream& o);
void write_assessment_section(const ParSheet& s, std::ostream& o);

}  // namespace par
