// What the install tests share: the build installed into a prefix of its own (with a record of
// its own, apart from the build's), the Debian package made once, and the files each holds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace install_test {

// The build installed once for the tests of this program; its record beside it.
const std::filesystem::path& installed();
const std::filesystem::path& installed_record();

// The files an install puts in place, below the prefix, with the programs in `programDir` and
// the manual pages and the changelog ending in `compressed` (".gz" in the package).
std::vector<std::string> installed_files(const std::string& programDir, const std::string& compressed);

// The Debian package, made once ("" when CPack failed; its output then in `package_output()`).
const std::filesystem::path& debian_package();
const std::string& package_output();

// A program of the system, found in the PATH ("" when there is none).
std::string system_program(const std::string& name);

}  // namespace install_test
