// The statistics file "karmu.til" and the exit report.
#pragma once

void write_statistics();
