/*
 * Samples the brightness about every 100 ms and compares each look with the run's whole range, not
 * with the look before, so a slow fade restarts the run once it has drifted half a step in all.
 */
#include "picture_settled.h"

#include <algorithm>
#include <thread>

bool wait_for_settled_picture(const std::function<double()>& brightness, double darkest,
                              std::chrono::seconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + limit;
  // The looks since the brightness last moved: when the first was taken, how many, their range.
  Clock::time_point since{};
  int looks = 0;
  double low = 0, high = 0;
  while (Clock::now() < end) {
    const auto now = Clock::now();
    const double b = brightness();
    if (looks > 0 && std::max(high, b) - std::min(low, b) < 0.5) {
      ++looks;
      low = std::min(low, b);
      high = std::max(high, b);
    } else {
      since = now;
      looks = 1;
      low = high = b;
    }
    // A steady black screen never counts as settled, since `low` must exceed `darkest`.
    if (low > darkest && looks >= 3 && now - since >= std::chrono::milliseconds(500)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}
