// Other programs run as child processes by the tests of installed and built programs: started in
// a folder of their own with what they print caught in files, or run to their end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// Starts argv[0] (a path) with the rest of `argv` in `folder`, its standard output and error
// written to the files `out` and `err`. Each entry of `env` is added to its environment
// ("NAME=value") or, without "=", taken out of it. Returns its process id, -1 when it could not
// be started.
pid_t start_program(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                    const std::vector<std::string>& env, const std::filesystem::path& out,
                    const std::filesystem::path& err);

struct ProgramRun {
  int status = -1;  // the exit status, 128 + the signal when a signal ended it
  std::string out, err;
};

// The same program run to its end.
ProgramRun run_to_end(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                      const std::vector<std::string>& env = {});

// The exit status of an ended child process (128 + the signal when a signal ended it).
int exit_status(int waitStatus);
