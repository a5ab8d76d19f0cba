// Virtual time: interval-timer input clocks since the run began.
#pragma once

#include <cstdint>

#include "platform/pc_numbers.h"

namespace pc {

using Clocks = uint64_t;
constexpr Clocks NEVER = UINT64_MAX;
constexpr Clocks clocks_from_ms(double ms) { return static_cast<Clocks>(ms * PIT_HZ / 1000.0 + 0.5); }
constexpr double ms_from_clocks(Clocks c) { return static_cast<double>(c) * 1000.0 / PIT_HZ; }

}  // namespace pc
