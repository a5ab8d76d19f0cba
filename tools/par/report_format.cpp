/*
 * Turns the sheet's numbers into the report's text: fixed does the rounding for shares and
 * intervals, and grouped spaces the digits, also for one_in.
 */
#include "par/report_format.h"

#include <cmath>
#include <cstdio>

namespace par {

std::string fixed(double v, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string percent(double share, int decimals) { return fixed(100 * share, decimals) + " %"; }

// Spaces are placed by the digits still to come: 65536 gets one before index 2, where three
// remain.
std::string grouped(int64_t v) {
  std::string digits = std::to_string(v < 0 ? -v : v), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return v < 0 ? "-" + out : out;
}

// Zero is caught before the division; 0.0004 gives "1 in 2 500".
std::string one_in(double share) {
  if (share <= 0) return "never";
  return "1 in " + grouped(std::llround(1 / share));
}

std::string interval_percent(const Estimate& e, int decimals) {
  return fixed(100 * e.low, decimals) + " – " + fixed(100 * e.high, decimals) + " %";
}

std::string interval_fixed(const Estimate& e, int decimals) {
  return fixed(e.low, decimals) + " – " + fixed(e.high, decimals);
}

std::string verdict(const Estimate& e, double exact) { return e.holds(exact) ? "inside" : "**outside**"; }

}  // namespace par
