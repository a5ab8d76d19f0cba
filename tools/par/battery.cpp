/*
 * Runs each listed dieharder test in a child process, streams the generator's draws to it through
 * a pipe and turns the text it prints into result rows. run_battery checks that the program can be
 * found and ignores SIGPIPE before any test starts, since run_one relies on a failed write to know
 * when to stop. The tests run in parallel, but their outputs are parsed in list order. A test that
 * could not be run yields text without result rows, which is noted in the run's problem instead of
 * being thrown.
 */
#include "par/battery.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "par/fast_spin.h"
#include "par/parallel.h"

namespace par {

const int BATTERY_TESTS[] = {0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 13, 15, 16, 17, 100, 101, 102, 202, 203, 204, 205};
const int BATTERY_TEST_COUNT = static_cast<int>(std::size(BATTERY_TESTS));

namespace {

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Feeds the draws to one dieharder test until it has read enough and closes its input.
std::string run_one(uint32_t seed, int number) {
  int in[2], out[2];
  if (pipe(in) != 0) return "";
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return "";
  }
  const std::string test = std::to_string(number);
  const pid_t pid = fork();
  if (pid == 0) {
    // The test reads its input from one pipe and sends both output and errors into the other.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execlp("dieharder", "dieharder", "-g", "200", "-d", test.c_str(), static_cast<char*>(nullptr));
    // Reached only if execlp failed; _exit leaves without running the parent's exit handlers in
    // the child.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return "";
  }
  Generator g;
  g.state = seed;
  uint32_t words[4096];
  uint64_t bits = 0;
  int held = 0;
  for (bool open = true; open;) {
    for (uint32_t& w : words) {
      // Tops the buffer up with 15-bit draws until a whole word is ready: three draws hold 45
      // bits, 32 go out and 13 stay for the next word. At most 31 + 15 = 46 bits are held, so 64
      // are enough.
      while (held < 32) {
        bits |= static_cast<uint64_t>(g.draw()) << held;
        held += 15;
      }
      w = static_cast<uint32_t>(bits);
      bits >>= 32;
      held -= 32;
    }
    const char* at = reinterpret_cast<const char*>(words);
    size_t left = sizeof words;
    while (open && left > 0) {
      const ssize_t n = write(in[1], at, left);
      if (n <= 0) open = false;
      at += n > 0 ? n : 0;
      // A short write moves on by what was taken; a failed one sets left to zero and ends both
      // loops.
      left -= n > 0 ? static_cast<size_t>(n) : left;
    }
  }
  close(in[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

}  // namespace

std::vector<BatteryTest> parse_battery_output(int number, const std::string& output) {
  std::vector<BatteryTest> tests;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '|');) fields.push_back(trimmed(cell));
    // Result rows have six cells; this and the two checks below drop comments, headings and other
    // text. A heading fails on its fifth cell, which isn't a number.
    if (fields.size() != 6 || fields[0].empty() || fields[0][0] == '#') continue;
    char* end = nullptr;
    const double p = std::strtod(fields[4].c_str(), &end);
    if (end == fields[4].c_str() || *end != '\0') continue;
    if (fields[5] != "PASSED" && fields[5] != "WEAK" && fields[5] != "FAILED") continue;
    tests.push_back(BatteryTest{number, fields[0], fields[1], p, fields[5]});
  }
  return tests;
}

BatteryRun run_battery(uint32_t seed, int parallel) {
  BatteryRun run;
  run.command = "karmu_par's draws | dieharder -g 200 -d N";
  if (std::system("command -v dieharder > /dev/null 2>&1") != 0) {
    run.problem = "dieharder was not found (Debian's package dieharder)";
    return run;
  }
  // A test that has read enough closes the pipe; the writer then sees an error, not a signal.
  signal(SIGPIPE, SIG_IGN);
  // The worker limit is shared by the whole program, so it is put back after the tests.
  const int saved = worker_limit();
  set_worker_limit(parallel);
  const std::vector<std::string> outputs =
      parallel_map(BATTERY_TEST_COUNT, [seed](int i) { return run_one(seed, BATTERY_TESTS[i]); });
  set_worker_limit(saved);
  for (int i = 0; i < BATTERY_TEST_COUNT; ++i) {
    const std::vector<BatteryTest> found = parse_battery_output(BATTERY_TESTS[i], outputs[i]);
    // Missing results are joined with "; ", and the other tests' rows are still kept, so problem
    // can be set while ran is true.
    if (found.empty()) run.problem += (run.problem.empty() ? "" : "; ") + std::string("no result from test ") +
                                      std::to_string(BATTERY_TESTS[i]);
    run.tests.insert(run.tests.end(), found.begin(), found.end());
  }
  run.ran = !run.tests.empty();
  return run;
}

}  // namespace par
