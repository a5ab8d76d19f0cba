// What the tests of the statistics file share: the files and report of the worked example, and
// one save of a run's money in a test folder, with what it left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "game/machine.h"
#include "game/main.h"
#include "game/statistics.h"
#include "platform/headless_host.h"
#include "support/test_folder.h"

namespace statistics_cases {

inline const std::string WORKED_EXAMPLE_FILE = "100\r\n80\r\n79\r\n(dpros=8)\r\n";
inline const std::string WORKED_EXAMPLE_REPORT =
    "Peliin sy\x94tetyt rahat:    20 mk     (   120 mk)\n"
    "Pelist\x84 voitetut rahat:   15 mk     (    95 mk)\n"
    "Palautusprosentti:        75 %      (    79 % )\n";
inline const std::string CANNOT_WRITE = "karmu: cannot write the statistics file karmu.til: no space left on device\n";
inline std::string cannot_read(const std::string& why) {
  return "karmu: cannot read the statistics file karmu.til: " + why + "; it is left as it was\n";
}

// The bytes of a regular file in the folder, "" for anything else (which may be a FIFO); of a
// file over a megabyte only its size, "(N bytes)".
inline std::string bytes_of_file(const TestFolder& folder, const std::string& name) {
  const std::filesystem::path p = folder / name;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(p))) return "";
  const uintmax_t size = std::filesystem::file_size(p);
  return size > (1u << 20) ? "(" + std::to_string(size) + " bytes)" : folder.read(name);
}

// The names in a folder.
inline std::set<std::string> names_in(const TestFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.insert(entry.path().filename());
  return names;
}

inline std::string stats_file(const std::string& in, const std::string& out, const std::string& percent) {
  return in + "\r\n" + out + "\r\n" + percent + "\r\n(dpros=8)\r\n";
}

struct Outcome {
  std::string file;    // karmu.til afterwards ("" when missing)
  std::string report;  // standard output
  std::string errors;  // standard error
  bool fileExists;
  bool tempLeft;       // a file besides karmu.til and those there before
  bool saved;          // what write_statistics returned
  pc::Clocks took;     // the virtual time the save took
};

// Calls write_statistics directly, with the money of one run.
inline Outcome write_once(TestFolder& folder, int32_t moneyIn, int32_t moneyOut, long writeFault = -1,
                          const std::function<void(pc::DosFiles&)>& prepare = {}) {
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder.path());
  if (prepare) prepare(m.pc().files());
  reset_program_state();
  machineState.moneyIn = moneyIn;
  machineState.moneyOut = moneyOut;
  m.pc().files().set_write_fault(writeFault, false);
  std::set<std::string> before = names_in(folder);
  before.insert("karmu.til");
  const bool saved = write_statistics();
  std::set<std::string> after = names_in(folder);
  for (const std::string& name : before) after.erase(name);
  return {bytes_of_file(folder, "karmu.til"), m.pc().runtime().console_output(), m.pc().runtime().console_errors(),
          std::filesystem::exists(folder / "karmu.til"), !after.empty(), saved, m.now()};
}

}  // namespace statistics_cases
