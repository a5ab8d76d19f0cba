// The Debian package and the desktop's files: the package holds the installed files in Debian's
// places and names its dependencies; lintian finds no error or warning in it; it installs into a
// scratch root and its removal leaves nothing but the player's folder; the metainfo, the desktop
// entry and the manual pages pass their validators.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "install/installed_tree.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using install_test::debian_package;
using install_test::system_program;

TEST(Package, HoldsTheInstalledFilesInDebiansPlacesAndNamesItsDependencies) {
  const fs::path& deb = debian_package();
  ASSERT_FALSE(deb.empty()) << install_test::package_output();
  const ProgramRun fields = run_to_end(".", {"/usr/bin/dpkg-deb", "--field", deb.string(), "Package", "Version", "Section",
                                             "Maintainer", "Depends"});
  ASSERT_EQ(fields.status, 0) << fields.err;
  for (const char* field : {"Package: karmu\n", "Version: " KARMU_VERSION "\n", "Section: games\n", "Maintainer: Karmu developers <"}) {
    EXPECT_NE(fields.out.find(field), std::string::npos) << field << " in " << fields.out;
  }
  for (const char* library : {"libsdl2-2.0-0", "libpng16-16", "libstdc++6", "libc6"}) {
    EXPECT_NE(fields.out.find(library), std::string::npos) << library << " in " << fields.out;
  }
  const ProgramRun contents = run_to_end(".", {"/usr/bin/dpkg-deb", "--contents", deb.string()});
  ASSERT_EQ(contents.status, 0) << contents.err;
  for (const std::string& file : install_test::installed_files("games", ".gz")) {
    EXPECT_NE(contents.out.find(" ./usr/" + file + "\n"), std::string::npos) << file;
  }
  EXPECT_EQ(contents.out.find("./usr/bin/"), std::string::npos) << "the programs are in /usr/games alone";
}

TEST(Package, LintianFindsNoErrorOrWarning) {
  const std::string lintian = system_program("lintian");
  if (lintian.empty()) GTEST_SKIP() << "needs lintian (scripts/packages.sh lists it)";
  const fs::path& deb = debian_package();
  ASSERT_FALSE(deb.empty()) << install_test::package_output();
  const ProgramRun run = run_to_end(".", {lintian, "--fail-on", "error,warning", "--display-info", "--pedantic",
                                          "--tag-display-limit", "0", deb.string()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // Every line it says about the package is an info or a pedantic note (the README lists them).
  size_t at = 0;
  while ((at = run.out.find("karmu: ", at)) != std::string::npos) {
    const size_t line = run.out.rfind('\n', at) + 1;
    EXPECT_TRUE(run.out.compare(line, 2, "I:") == 0 || run.out.compare(line, 2, "P:") == 0)
        << run.out.substr(line, run.out.find('\n', at) - line);
    ++at;
  }
}

// dpkg with a root of its own: its database made empty in the scratch root, the package's
// dependencies taken as there (they are the system's).
ProgramRun dpkg_in(const fs::path& root, const std::vector<std::string>& action) {
  std::vector<std::string> argv = {"/usr/bin/dpkg", "--root=" + root.string(), "--log=/dev/null", "--force-not-root",
                                   "--force-depends", "--force-script-chrootless"};
  argv.insert(argv.end(), action.begin(), action.end());
  return run_to_end(root, argv, {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"});
}

TEST(Package, InstallsIntoAScratchRootAndItsRemovalLeavesOnlyThePlayersFolder) {
  const fs::path& deb = debian_package();
  ASSERT_FALSE(deb.empty()) << install_test::package_output();
  TestFolder root;
  for (const char* folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers", "home/player"}) {
    fs::create_directories(root / folder);
  }
  root.write("var/lib/dpkg/status", "");
  root.write("var/lib/dpkg/available", "");
  const ProgramRun install = dpkg_in(root.path(), {"--install", deb.string()});
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  for (const std::string& file : install_test::installed_files("games", ".gz")) {
    EXPECT_TRUE(fs::is_regular_file(root / ("usr/" + file))) << file;
  }

  // The help of the installed game is printed without a window and touches no folder; a game
  // makes its player's folder (and then finds no display here).
  const std::string home = (root / "home/player").string();
  const std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY", "KARMU_DATA"};
  const ProgramRun help = run_to_end(root / "home/player", {(root / "usr/games/karmu").string(), "/?"}, env);
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_FALSE(fs::exists(root / "home/player/.local"));
  const ProgramRun game = run_to_end(root / "home/player", {(root / "usr/games/karmu").string(), "/G"}, env);
  EXPECT_EQ(game.status, 3) << game.err;
  EXPECT_TRUE(fs::is_directory(root / "home/player/.local/share/karmu"));

  const ProgramRun purge = dpkg_in(root.path(), {"--purge", "karmu"});
  ASSERT_EQ(purge.status, 0) << purge.out << purge.err;
  std::set<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
    const std::string name = fs::relative(entry.path(), root.path()).string();
    if (name.rfind("var/lib/dpkg", 0) != 0 && name != "var/lib" && name != "var") left.insert(name);
  }
  EXPECT_EQ(left, (std::set<std::string>{"home", "home/player", "home/player/.local", "home/player/.local/share",
                                         "home/player/.local/share/karmu"}));
  const ProgramRun status = dpkg_in(root.path(), {"--status", "karmu"});
  EXPECT_NE(status.status, 0) << "dpkg knows it no longer: " << status.out;
}

// The validators of the desktop's files and of the manual pages, on what the install put in place.
TEST(Package, MetainfoDesktopEntryAndManualPagesPassTheirValidators) {
  const fs::path& prefix = install_test::installed();
  struct Check {
    const char* program;
    std::vector<std::string> arguments;
  };
  const Check checks[] = {
      {"appstreamcli", {"validate", "--pedantic", "--no-net", (prefix / "share/metainfo" / (KARMU_ID ".metainfo.xml")).string()}},
      {"desktop-file-validate", {(prefix / "share/applications" / (KARMU_ID ".desktop")).string()}},
      {"mandoc", {"-Tlint", "-W", "all", (prefix / "share/man/man6/karmu.6").string(),
                  (prefix / "share/man/man6/karmu_replay.6").string()}},
  };
  for (const Check& check : checks) {
    if (system_program(check.program).empty()) GTEST_SKIP() << "needs " << check.program << " (scripts/packages.sh lists it)";
  }
  for (const Check& check : checks) {
    std::vector<std::string> argv = {system_program(check.program)};
    argv.insert(argv.end(), check.arguments.begin(), check.arguments.end());
    const ProgramRun run = run_to_end(".", argv);
    EXPECT_EQ(run.status, 0) << check.program << ":\n" << run.out << run.err;
    if (std::string(check.program) != "appstreamcli") {
      EXPECT_EQ(run.out + run.err, "") << check.program << " says nothing of a clean file";
    } else {
      // Its notes start their lines: "E:", "W:", "I:" or "P:" (pedantic).
      const std::string lines = "\n" + run.out;
      for (const char* note : {"\nE: ", "\nW: ", "\nI: ", "\nP: "}) EXPECT_EQ(lines.find(note), std::string::npos) << run.out;
    }
  }
}

}  // namespace
