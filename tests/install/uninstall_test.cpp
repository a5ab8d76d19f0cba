// Uninstalling: the `uninstall` target removes exactly what `cmake --install` installed, from
// the install's own record, and the folders it made once they are empty; folders that were there
// before, and files the install did not put there, stay. A record that names anything outside its
// prefix is refused whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "install/installed_tree.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

// Every name below `root`, relative to it.
std::set<std::string> tree(const fs::path& root) {
  // Folders are listed as well as files, so an empty folder left behind shows up in a comparison.
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) names.insert(fs::relative(entry.path(), root).string());
  return names;
}

// CMake's message with its line breaks and indents as single spaces.
std::string one_line(const std::string& text) {
  std::string line;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n';
    if (!space) line += c;
    // A space is added only after a character that is not one, so "is\n  missing" becomes "is
    // missing" and leading blanks vanish; one space may stay at the end.
    if (space && !line.empty() && line.back() != ' ') line += ' ';
  }
  return line;
}

std::string uninstall_script() { return std::string(std::getenv("KARMU_SOURCE_DIR")) + "/packaging/uninstall.cmake"; }

// Installs into a prefix that is partly there already, checks the record line by line, uninstalls
// through the build's target and compares what is left, then uninstalls again with no record.
TEST(Uninstall, RemovesWhatTheInstallPutThereAndTheEmptyFoldersItMade) {
  TestFolder root;
  const fs::path prefix = root / "usr";
  // The record lies beside the prefix, not in it, so tree(prefix) does not list it.
  const std::string record = (root / "record.txt").string();
  // Before: a folder with a file of another program.
  fs::create_directories(prefix / "share/applications");
  root.write("usr/share/applications/other.desktop", "[Desktop Entry]\n");
  const std::vector<std::string> env = {"KARMU_INSTALL_RECORD=" + record};
  ASSERT_EQ(run_to_end(root.path(), {CMAKE_PROGRAM, "--install", KARMU_BUILD_DIR, "--prefix", prefix.string()}, env).status, 0);

  const std::string text = TestFolder::read_path(record);
  ASSERT_EQ(text.rfind("karmu-install-record 1\nprefix " + prefix.string() + "\n", 0), 0u) << text;
  for (const std::string& file : install_test::installed_files("bin", "")) {
    // The line breaks on both sides make this a match of a whole line: without them, the line of
    // bin/karmu_replay would pass for bin/karmu.
    EXPECT_NE(text.find("\nfile " + (prefix / file).string() + "\n"), std::string::npos) << file;
  }
  for (const char* made : {"bin", "share/karmu", "share/icons/hicolor/16x16/apps", "share/icons", "share/man"}) {
    EXPECT_NE(text.find("\nfolder " + (prefix / made).string() + "\n"), std::string::npos) << made;
  }
  // The empty string stands for the prefix itself. All three folders were made above, before the
  // install, so the record must not claim them.
  for (const char* before : {"", "/share", "/share/applications"}) {
    EXPECT_EQ(text.find("\nfolder " + prefix.string() + before + "\n"), std::string::npos) << before;
  }
  // The uninstall removes folders only when empty, so inner ones have to go first. A missing inner
  // line gives npos and fails here; the loop above has already checked the outer one.
  EXPECT_LT(text.find("\nfolder " + (prefix / "share/icons/hicolor").string() + "\n"),
            text.find("\nfolder " + (prefix / "share/icons").string() + "\n"))
      << "a folder's own folders come before it";
  // After the install: a file the player put into a folder the install made.
  root.write("usr/share/karmu/notes.txt", "mine\n");

  const ProgramRun removed = run_to_end(root.path(), {CMAKE_PROGRAM, "--build", KARMU_BUILD_DIR, "--target", "uninstall"}, env);
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  // bin, the icons and the manual pages are gone with their folders; share/applications and
  // share/karmu stay because each still holds a file the install did not put there.
  EXPECT_EQ(tree(prefix), (std::set<std::string>{"share", "share/applications", "share/applications/other.desktop",
                                                 "share/karmu", "share/karmu/notes.txt"}));
  EXPECT_FALSE(fs::exists(record)) << "the record goes with the install";

  const ProgramRun again = run_to_end(root.path(), {CMAKE_PROGRAM, "--build", KARMU_BUILD_DIR, "--target", "uninstall"}, env);
  EXPECT_NE(again.status, 0);
  // CMake wraps long messages at a width that depends on the text, and the path's length varies,
  // so the output is joined before the search.
  EXPECT_NE(one_line(again.out + again.err).find("No install to remove: " + record + " is missing"), std::string::npos)
      << again.out << again.err;
}

// Runs the script directly on handwritten records, so no install is needed; the two files stand
// for something to lose inside and outside the prefix.
TEST(Uninstall, RefusesARecordThatNamesAnythingOutsideItsPrefix) {
  TestFolder root;
  const std::string prefix = (root / "usr").string();
  fs::create_directories(root / "usr/bin");
  root.write("usr/bin/karmu", "program");
  root.write("elsewhere.txt", "not the install's");
  // In most cases a valid line for bin/karmu comes before the bad one, so a script that removed
  // files while still reading would be caught. The "way up" path begins with the prefix's own text
  // and yet names elsewhere.txt, so comparing the start of the path is not enough to refuse it.
  const struct {
    const char* what;
    std::string record, says;
  } cases[] = {
      {"a file outside", "karmu-install-record 1\nprefix " + prefix + "\nfile " + prefix + "/bin/karmu\nfile " +
                             (root / "elsewhere.txt").string() + "\n",
       "is not below " + prefix + "; nothing removed"},
      {"a way up", "karmu-install-record 1\nprefix " + prefix + "\nfile " + prefix + "/bin/karmu\nfile " + prefix +
                       "/../elsewhere.txt\n",
       "is not below " + prefix + "; nothing removed"},
      {"a folder outside", "karmu-install-record 1\nprefix " + prefix + "\nfile " + prefix + "/bin/karmu\nfolder " +
                               root.path().string() + "\n",
       "is not below " + prefix + "; nothing removed"},
      {"another kind of file", "install_manifest\n" + prefix + "/bin/karmu\n", "is not an install record of karmu"},
      {"a relative prefix", "karmu-install-record 1\nprefix usr\nfile usr/bin/karmu\n", "is not an install record of karmu"},
      {"an unknown line", "karmu-install-record 1\nprefix " + prefix + "\nfile " + prefix + "/bin/karmu\nremove /\n",
       "a line that is not a file or a folder"},
  };
  for (const auto& c : cases) {
    root.write("record.txt", c.record);
    // CMake needs -D before -P for the script to see the variable.
    const ProgramRun run = run_to_end(root.path(), {CMAKE_PROGRAM, "-DRECORD=" + (root / "record.txt").string(), "-P",
                                                    uninstall_script()});
    EXPECT_NE(run.status, 0) << c.what;
    EXPECT_NE(one_line(run.err).find(c.says), std::string::npos) << c.what << ": " << run.err;
    // The files are written once, before the loop, so a removal in one case also fails the cases
    // after it.
    EXPECT_EQ(root.read("usr/bin/karmu"), "program") << c.what;
    EXPECT_EQ(root.read("elsewhere.txt"), "not the install's") << c.what;
    EXPECT_TRUE(fs::exists(root / "record.txt")) << c.what;
  }
}

}  // namespace
