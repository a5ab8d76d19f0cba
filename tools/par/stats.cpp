/*
 * Computes tail odds and solves small linear systems in plain double arithmetic. A chi-square tail
 * is turned into an incomplete gamma function and handed to whichever of two expansions converges
 * fast for that argument. Nothing is kept between calls, and unusable input is reported by an
 * exception.
 */
#include "par/stats.h"

#include <cmath>
#include <stdexcept>

namespace par {

namespace {

// The regularised incomplete gamma function P(s, x) by its series (x < s + 1) and Q(s, x) by its
// continued fraction (x >= s + 1), as in Numerical Recipes.
double lower_series(double s, double x) {
  double term = 1 / s, sum = term;
  for (int n = 1; n < 10000 && std::fabs(term) > std::fabs(sum) * 1e-16; ++n) {
    term *= x / (s + n);
    sum += term;
  }
  return sum * std::exp(-x + s * std::log(x) - std::lgamma(s));
}

// Evaluates the fraction from the front, keeping ratios c and d; TINY replaces a vanishing one so
// that no division meets 0. For s = 1 the first step is exactly 1, h stays 1 / x and the result is
// exp(-x).
double upper_fraction(double s, double x) {
  constexpr double TINY = 1e-300;
  double b = x + 1 - s, c = 1 / TINY, d = 1 / b, h = d;
  for (int i = 1; i < 10000; ++i) {
    const double an = -i * (i - s);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < TINY) d = TINY;
    c = b + an / c;
    if (std::fabs(c) < TINY) c = TINY;
    d = 1 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < 1e-16) break;
  }
  return std::exp(-x + s * std::log(x) - std::lgamma(s)) * h;
}

}  // namespace

double chi_square_tail(double x, int freedom) {
  if (freedom <= 0) throw std::invalid_argument("a chi-square needs at least one degree of freedom");
  if (x <= 0) return 1;
  const double s = freedom / 2.0, half = x / 2;
  // With x = 3 and 2 degrees, s = 1 and half = 1.5 < 2, so the series gives 0.777 and the tail is
  // 0.223.
  return half < s + 1 ? 1 - lower_series(s, half) : upper_fraction(s, half);
}

double normal_two_sided(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

std::vector<double> solve(std::vector<double> a, std::vector<double> b) {
  const size_t n = b.size();
  if (a.size() != n * n) throw std::invalid_argument("the matrix and the vector do not fit");
  for (size_t col = 0; col < n; ++col) {
    size_t pivot = col;
    for (size_t r = col + 1; r < n; ++r)
      if (std::fabs(a[r * n + col]) > std::fabs(a[pivot * n + col])) pivot = r;
    // The largest entry left in the column is the pivot, so a zero here means no row can eliminate
    // it.
    if (std::fabs(a[pivot * n + col]) < 1e-300) throw std::domain_error("a singular matrix");
    for (size_t k = 0; k < n; ++k) std::swap(a[col * n + k], a[pivot * n + k]);
    std::swap(b[col], b[pivot]);
    for (size_t r = col + 1; r < n; ++r) {
      const double f = a[r * n + col] / a[col * n + col];
      for (size_t k = col; k < n; ++k) a[r * n + k] -= f * a[col * n + k];
      b[r] -= f * b[col];
    }
  }
  std::vector<double> x(n);
  for (size_t i = n; i-- > 0;) {
    double sum = b[i];
    for (size_t k = i + 1; k < n; ++k) sum -= a[i * n + k] * x[k];
    x[i] = sum / a[i * n + i];
  }
  return x;
}

}  // namespace par
