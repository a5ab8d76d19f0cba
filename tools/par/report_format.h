// Number formats of the report.
#pragma once

#include <cstdint>
#include <string>

#include "par/estimates.h"

namespace par {

std::string percent(double share, int decimals = 3);
std::string fixed(double v, int decimals);
// 1 234 567
std::string grouped(int64_t v);
// "1 in 2 345" for small shares
std::string one_in(double share);
std::string interval_percent(const Estimate& e, int decimals = 3);
std::string interval_fixed(const Estimate& e, int decimals);
std::string verdict(const Estimate& e, double exact);

}  // namespace par
