/*
 * Runs the install and the packaging on first use and keeps the results in function-local statics,
 * so the tests of one process share one prefix and one package. The install writes its record
 * where installed_record() points, a path handed over in the environment, and prefix and record
 * lie in the same temporary folder. Packaging has a folder of its own and does not need the
 * install to have run.
 */
#include "install/installed_tree.h"

#include <gtest/gtest.h>

#include "game/outcome.h"
#include "support/test_folder.h"

namespace install_test {

namespace fs = std::filesystem;

namespace {

TestFolder& install_folder() {
  static TestFolder folder;
  return folder;
}

}  // namespace

const fs::path& installed_record() {
  static const fs::path record = install_folder() / "install-record.txt";
  return record;
}

const fs::path& installed() {
  static const fs::path prefix = install_folder() / "prefix";
  // Static, so the install runs once; the check below runs on each call, so every test that asks
  // for the prefix fails after a failed install, not just the first.
  static const int status =
      run_to_end(install_folder().path(), {CMAKE_PROGRAM, "--install", KARMU_BUILD_DIR, "--prefix", prefix.string()},
                 {"KARMU_INSTALL_RECORD=" + installed_record().string()})
          .status;
  EXPECT_EQ(status, 0);
  return prefix;
}

std::vector<std::string> installed_files(const std::string& programDir, const std::string& compressed) {
  std::vector<std::string> f = {programDir + "/karmu", programDir + "/karmu_replay",
                                "share/applications/" KARMU_ID ".desktop", "share/metainfo/" KARMU_ID ".metainfo.xml",
                                "share/icons/hicolor/scalable/apps/" KARMU_ID ".svg",
                                "share/man/man6/karmu.6" + compressed, "share/man/man6/karmu_replay.6" + compressed,
                                "share/doc/karmu/copyright", "share/doc/karmu/changelog" + compressed};
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string s = std::to_string(size);
    f.push_back("share/icons/hicolor/" + s + "x" + s + "/apps/" KARMU_ID ".png");
  }
  for (const std::string& name : game_data_files()) f.push_back("share/karmu/" + name);
  return f;
}

namespace {

struct Package {
  fs::path deb;
  std::string output;
};

const Package& package() {
  static TestFolder out;
  // Runs once, so a failed pack is not tried again: the path stays empty and the output tells why.
  static const Package made = [] {
    Package p;
    const ProgramRun pack = run_to_end(out.path(), {CPACK_PROGRAM, "--config", std::string(KARMU_BUILD_DIR) + "/CPackConfig.cmake",
                                                    "-G", "DEB", "-B", out.path().string()});
    p.output = pack.out + pack.err;
    std::string arch = run_to_end(".", {"/usr/bin/dpkg", "--print-architecture"}).out;
    // Cuts the line end, so "amd64\n" gives karmu_<version>_amd64.deb.
    arch = arch.substr(0, arch.find('\n'));
    const fs::path deb = out / ("karmu_" KARMU_VERSION "_" + arch + ".deb");
    if (pack.status == 0 && fs::is_regular_file(deb)) p.deb = deb;
    return p;
  }();
  return made;
}

}  // namespace

const fs::path& debian_package() { return package().deb; }
const std::string& package_output() { return package().output; }

std::string system_program(const std::string& name) {
  // The name goes in as the argument $0 and not as script text, so the shell does not parse it.
  const ProgramRun found = run_to_end(".", {"/bin/sh", "-c", "command -v \"$0\"", name});
  if (found.status != 0) return "";
  return found.out.substr(0, found.out.find('\n'));
}

}  // namespace install_test
