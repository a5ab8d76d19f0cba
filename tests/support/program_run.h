// Another program run as a child process to its end, for the tests of installed and built
// programs: its exit status and what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;  // the exit status, 128 + the signal when a signal ended it
  std::string out, err;
};

// Runs argv[0] (a path) with the rest of `argv` in `folder`, with `env` ("NAME=value") added to
// the environment and the display variables taken out (no window opens), and waits for its end.
ProgramRun run_to_end(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                      const std::vector<std::string>& env = {});
