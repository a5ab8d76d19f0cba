// The few pieces of statistics the sheet needs: normal and chi-square tail odds, and a small
// linear solve.
#pragma once

#include <vector>

namespace par {

// Two-sided normal quantiles: the range mean ± z·SD holds 90 % and 95 % of a normal variable.
constexpr double Z_90 = 1.6448536269514722;
constexpr double Z_95 = 1.959963984540054;

// The odds that a chi-square variable with `freedom` degrees of freedom is at least x.
double chi_square_tail(double x, int freedom);
// The odds that a standard normal variable is at least |z| away from 0.
double normal_two_sided(double z);
// Solves a · x = b for a square, well-conditioned a (row-major n × n); throws when a is singular.
std::vector<double> solve(std::vector<double> a, std::vector<double> b);

}  // namespace par
