// The sheet as a Markdown report (report.md).
#pragma once

#include <ostream>

#include "par/sheet.h"

namespace par {

// `plotsMade`: whether the PNG plots exist beside the report, so that it shows them.
void write_report(const ParSheet& sheet, bool plotsMade, std::ostream& out);

}  // namespace par
