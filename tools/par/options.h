// The command line of karmu_par.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace par {

struct Options {
  int64_t spins = 1000000;  // for each of the five button line sets
  uint16_t seed = 1;
  bool idealRng = false;
  int workers = 0;  // worker processes and threads; 0: one per processor
  bool assessGenerator = false;
  std::string outDir = ".";
  bool help = false;
};

// The options, or an error: one line that says what was wrong.
struct ParsedOptions {
  Options options;
  std::string error;
};
ParsedOptions parse_options(const std::vector<std::string>& args);

extern const char* const USAGE;

}  // namespace par
