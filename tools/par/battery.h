// A standard statistical battery over the program's raw draws: Debian's dieharder, fed through
// its raw standard input (-g 200). Each draw is 15 bits, so the draws are packed into an unbroken
// bit stream, 15 bits each, in 32-bit words: the battery sees exactly the bits the game gets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace par {

struct BatteryTest {
  int number = 0;          // dieharder -d
  std::string name;        // as dieharder names it
  std::string ntup;        // its parameter, where it has one
  double p = 0;
  std::string assessment;  // PASSED, WEAK or FAILED
};

struct BatteryRun {
  bool ran = false;
  std::string command;  // one test's command line, with N for its number
  std::string problem;  // why it did not run
  std::vector<BatteryTest> tests;
};

// The dieharder tests run, in order.
extern const int BATTERY_TESTS[];
extern const int BATTERY_TEST_COUNT;

// Runs the tests, up to `parallel` at once, each on the draws from srand(seed).
BatteryRun run_battery(uint32_t seed, int parallel);
// The result lines of dieharder's output.
std::vector<BatteryTest> parse_battery_output(int number, const std::string& output);

}  // namespace par
