// The statistics file "karmu.til" and the exit report.
#pragma once

// The program's exit status when the statistics could not be saved (the report is still printed).
constexpr int STATUS_STATISTICS_NOT_SAVED = 4;

// Adds the run's money to the file's totals, replaces the file and prints the report. Returns
// false when the file could not be saved: it is then left as it was, with one line on standard
// error that says why.
bool write_statistics();
