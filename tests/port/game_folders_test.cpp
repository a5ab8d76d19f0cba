// Where the game's files are: the player's folder and the data folder found from the environment
// and the command line, and a statistics file of an earlier version carried into the player's
// folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/port/game_folders.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using pc::OldStatistics;

// Makes KARMU_A.PCX, KARMU_B.PCX and so on: the default 6 ends at F, and 5 leaves F out. The files
// hold no real picture, so the search has to be satisfied by their names. The letters come from
// adding to 'A', so a count above 26 would leave the alphabet.
void write_pictures(const fs::path& folder, bool lowerCase = false, int count = 6) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    std::string name = std::string("KARMU_") + static_cast<char>('A' + i) + ".PCX";
    if (lowerCase) {
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::ofstream(folder / name) << "picture";
  }
}

// A tree under one root: exe/, installed/, env/ (for $KARMU_DATA), xdg/, home/, given/ (for
// --data and --dir), and a regular file "plain".
struct Tree {
  TestFolder root;
  // Joins the path and makes nothing. A folder exists when the case's prepare step or the searched
  // code has made it.
  fs::path operator/(const std::string& name) const { return root / name; }
};

// One search and what it should find. Both steps are functions of the tree because its root is
// known only once the case runs. A case with an `error` is expected to fail, and its `player` and
// `data` are then not looked at.
struct SearchCase {
  const char* what;
  std::function<void(const Tree&)> prepare;
  std::function<pc::FolderSearch(const Tree&)> search;
  std::string player;  // under the root; "" when an error is expected
  std::string data;
  // A part of the message is enough, as some messages hold a path under the tree's root.
  std::string error;
};

// The search most cases start from: everything in the environment is set, and neither --dir nor
// --data is given. A case then changes the field it is about.
pc::FolderSearch usual(const Tree& t) {
  // The search holds pointers into these strings, so they must outlive the call; plain locals
  // would be gone on return. The next call overwrites them, so a search is to be used before
  // another is made.
  static std::string xdg, home, env;
  xdg = (t / "xdg").string();
  home = (t / "home").string();
  env = (t / "env").string();
  pc::FolderSearch s;
  s.executableDir = t / "exe";
  s.installedData = t / "installed";
  s.xdgDataHome = xdg.c_str();
  s.home = home.c_str();
  s.karmuData = env.c_str();
  return s;
}

// Used where the player's folder is the question, so that the data folder is found at once and is
// "exe" throughout.
void pictures_beside_the_program(const Tree& t) { write_pictures(t / "exe"); }

TEST(GameFolders, FoundByTheRules) {
  // The player's folder is --dir as it stands, else karmu under an absolute XDG_DATA_HOME, else
  // .local/share/karmu under HOME. The data folder is --data, else the program's folder if it has
  // the pictures, else the installation's, else KARMU_DATA, else the program's folder again.
  // Neither --data nor KARMU_DATA needs the pictures in it: "given" and "env" are accepted while
  // empty or not even made.
  const SearchCase cases[] = {
      {"XDG_DATA_HOME", pictures_beside_the_program, usual, "xdg/karmu", "exe", ""},
      {"an empty XDG_DATA_HOME", pictures_beside_the_program,
       [](const Tree& t) { auto s = usual(t); s.xdgDataHome = ""; return s; }, "home/.local/share/karmu", "exe", ""},
      {"a relative XDG_DATA_HOME", pictures_beside_the_program,
       [](const Tree& t) { auto s = usual(t); s.xdgDataHome = "relative/xdg"; return s; }, "home/.local/share/karmu", "exe", ""},
      {"HOME alone", pictures_beside_the_program,
       [](const Tree& t) { auto s = usual(t); s.xdgDataHome = nullptr; return s; }, "home/.local/share/karmu", "exe", ""},
      {"--dir before XDG_DATA_HOME", pictures_beside_the_program,
       [](const Tree& t) { auto s = usual(t); s.dir = t / "given" / "mine"; return s; }, "given/mine", "exe", ""},
      {"--dir without HOME", pictures_beside_the_program,
       [](const Tree& t) { auto s = usual(t); s.xdgDataHome = s.home = nullptr; s.dir = t / "given"; return s; },
       "given", "exe", ""},
      {"neither HOME nor XDG_DATA_HOME", pictures_beside_the_program,
       [](const Tree& t) { auto s = usual(t); s.xdgDataHome = nullptr; s.home = ""; return s; }, "", "",
       "karmu: neither XDG_DATA_HOME nor HOME is set, so there is no folder for the statistics (--dir DIR gives one)"},
      {"the installation's pictures", [](const Tree& t) { write_pictures(t / "installed"); write_pictures(t / "env"); },
       usual, "xdg/karmu", "installed", ""},
      {"five pictures beside the program are not enough",
       [](const Tree& t) { write_pictures(t / "exe", false, 5); write_pictures(t / "installed"); }, usual, "xdg/karmu",
       "installed", ""},
      {"pictures in lower case", [](const Tree& t) { write_pictures(t / "exe", true); write_pictures(t / "installed"); },
       usual, "xdg/karmu", "exe", ""},
      {"KARMU_DATA when nothing else holds them", [](const Tree&) {}, usual, "xdg/karmu", "env", ""},
      {"KARMU_DATA after the program's folder", [](const Tree& t) { write_pictures(t / "exe"); write_pictures(t / "env"); },
       usual, "xdg/karmu", "exe", ""},
      {"no pictures anywhere and no KARMU_DATA: the program's folder", [](const Tree&) {},
       [](const Tree& t) { auto s = usual(t); s.karmuData = nullptr; return s; }, "xdg/karmu", "exe", ""},
      {"--data before everything", [](const Tree& t) { write_pictures(t / "exe"); write_pictures(t / "installed"); },
       [](const Tree& t) { auto s = usual(t); s.data = t / "given"; return s; }, "xdg/karmu", "given", ""},
      {"a player's folder under a file", [](const Tree& t) { std::ofstream(t / "plain") << "x"; },
       [](const Tree& t) { auto s = usual(t); s.dir = t / "plain" / "karmu"; return s; }, "", "",
       "cannot make the folder"},
      {"a player's folder that is a file", [](const Tree& t) { std::ofstream(t / "plain") << "x"; },
       [](const Tree& t) { auto s = usual(t); s.dir = t / "plain"; return s; }, "", "", "is not a folder"},
      {"a player's folder that is a link to a folder", [](const Tree& t) {
         // The real folder is made first, so the link leads to a directory when the search looks
         // at it. The expected player's folder is the link's own path: it is accepted and not
         // replaced by its target.
         fs::create_directories(t / "given" / "real");
         fs::create_directory_symlink(t / "given" / "real", t / "given" / "link");
         write_pictures(t / "exe");
       },
       [](const Tree& t) { auto s = usual(t); s.dir = t / "given" / "link"; return s; }, "given/link", "exe", ""},
  };
  for (const SearchCase& c : cases) {
    // A new tree for each case, so that pictures or folders of one case cannot decide the next.
    Tree t;
    c.prepare(t);
    pc::GameFolders found;
    std::string error;
    // The search is built after the prepare step and used at once, while the strings behind it
    // still belong to this tree.
    const bool ok = pc::find_game_folders(c.search(t), found, error);
    if (!c.error.empty()) {
      EXPECT_FALSE(ok) << c.what;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
      // The message is one line without its line end, and it begins with the program's name; these
      // two checks hold for every failing case.
      EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
      EXPECT_EQ(error.substr(0, 7), "karmu: ") << c.what;
      continue;
    }
    ASSERT_TRUE(ok) << c.what << ": " << error;
    EXPECT_EQ(found.player, t / c.player) << c.what;
    EXPECT_EQ(error, "") << c.what;
    EXPECT_EQ(found.data, t / c.data) << c.what;
    // No prepare step makes xdg/karmu or home/.local/share/karmu, so this shows that the search
    // itself made the folder, with its parents.
    EXPECT_TRUE(fs::is_directory(found.player)) << c.what;
  }
}

TEST(GameFolders, ThePlayersFolderIsMadeForThePlayerAloneAndAnOldOneKept) {
  Tree t;
  write_pictures(t / "exe");
  pc::GameFolders found;
  std::string error;
  ASSERT_TRUE(pc::find_game_folders(usual(t), found, error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(found.player.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also holds. 0700
  // leaves the group and others without access.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Found again: the folder as it is, with what it holds.
  std::ofstream(found.player / "karmu.til") << "5\r\n";
  ::chmod(found.player.c_str(), 0755);
  // The mode was changed to 0755 just before, so a second search that set 0700 again, or made the
  // folder anew, would show in the mode or in the lost file.
  ASSERT_TRUE(pc::find_game_folders(usual(t), found, error)) << error;
  ASSERT_EQ(::stat(found.player.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(TestFolder::read_path(found.player / "karmu.til"), "5\r\n");
}

// One state of the two folders before the carrying over and what is expected after it. `oldLeft`
// tells a move from a refusal: a moved file is gone from the old folder, a refused one stays.
struct OldCase {
  const char* what;
  std::function<void(const TestFolder& old, const TestFolder& player)> prepare;
  OldStatistics outcome;
  std::string playerFile;  // karmu.til in the player's folder afterwards ("" none)
  bool oldLeft;            // the old entry is still where it was
  std::string message;     // a part of the message ("" none at all)
};

// Each case gets two folders of its own, puts at most one entry in the old one, and is checked for
// the outcome, both folders and the message.
TEST(GameFolders, AnOldStatisticsFileIsCarriedOverOrSaidToBeLeft) {
  const std::string OLD = "100\r\n80\r\n80\r\n(dpros=8)\r\n";
  const OldCase cases[] = {
      {"none", [](const TestFolder&, const TestFolder&) {}, OldStatistics::NONE, "", false, ""},
      {"moved when the player has none", [&](const TestFolder& o, const TestFolder&) { o.write("karmu.til", OLD); },
       OldStatistics::MOVED, OLD, false, "was moved to"},
      {"moved whatever its case", [&](const TestFolder& o, const TestFolder&) { o.write("KARMU.TIL", OLD); },
       OldStatistics::MOVED, OLD, false, "KARMU.TIL was moved to"},
      {"the player's own is kept", [&](const TestFolder& o, const TestFolder& p) {
         o.write("karmu.til", OLD);
         p.write("karmu.til", "1\r\n");
       },
       OldStatistics::NOT_USED, "1\r\n", true, "is not used: the statistics are kept in"},
      {"a link is not moved", [](const TestFolder& o, const TestFolder& p) {
         p.write("elsewhere", "9\r\n");
         fs::create_symlink(p / "elsewhere", o / "karmu.til");
       },
       OldStatistics::NOT_MOVED, "", true, "a symbolic link"},
      {"a folder is not moved", [](const TestFolder& o, const TestFolder&) { fs::create_directory(o / "karmu.til"); },
       OldStatistics::NOT_MOVED, "", true, "a folder, not a file"},
      {"a FIFO is not moved", [](const TestFolder& o, const TestFolder&) { ASSERT_EQ(::mkfifo((o / "karmu.til").c_str(), 0600), 0); },
       OldStatistics::NOT_MOVED, "", true, "a FIFO, not a file"},
  };
  for (const OldCase& c : cases) {
    TestFolder old, player;
    c.prepare(old, player);
    // Taken before the call, since a move empties the old folder. It keeps the entry's real name,
    // so KARMU.TIL is looked for under that name later. With nothing in the folder the path is
    // empty, as in the case "none".
    const auto oldEntry = [&] {
      for (const auto& e : fs::directory_iterator(old.path())) return e.path();
      return fs::path();
    }();
    std::string message;
    EXPECT_EQ(pc::carry_old_statistics(old.path(), player.path(), message), c.outcome) << c.what;
    // symlink_status does not follow links, so a link that ended up in the player's folder would
    // count as no file and not pass for a moved one.
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(player / "karmu.til")) ? player.read("karmu.til") : "", c.playerFile)
        << c.what;
    // The entry itself is asked for, again without following it: a link left in place counts as
    // left, whatever its target. The empty path of the case "none" counts as not left.
    EXPECT_EQ(!oldEntry.empty() && fs::exists(fs::symlink_status(oldEntry)), c.oldLeft) << c.what;
    if (c.message.empty()) {
      EXPECT_EQ(message, "") << c.what;
    } else {
      EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
      EXPECT_EQ(message.substr(0, 7), "karmu: ") << c.what;
      // The message has to give the old file's full path, so the player can find it whether it was
      // moved or left.
      EXPECT_NE(message.find(oldEntry.string()), std::string::npos) << c.what << ": " << message;
    }
    // What was in the player's folder is never lost: no file there but karmu.til and the case's own.
    for (const auto& e : fs::directory_iterator(player.path())) {
      EXPECT_TRUE(e.path().filename() == "karmu.til" || e.path().filename() == "elsewhere") << c.what << " " << e.path();
    }
  }
  // The current folder is the player's folder: nothing to do.
  TestFolder same;
  // Here karmu.til would be both the source and the target. Without a check for that, it would be
  // reported as not used or moved onto itself; the file must stay as it is, with no message.
  same.write("karmu.til", OLD);
  std::string message;
  EXPECT_EQ(pc::carry_old_statistics(same.path(), same.path(), message), OldStatistics::NONE);
  EXPECT_EQ(message, "");
  EXPECT_EQ(same.read("karmu.til"), OLD);
}

// From another file system (where a rename cannot move it) the file is copied whole and only then
// removed.
TEST(GameFolders, AnOldStatisticsFileIsCopiedAcrossFileSystems) {
  TestFolder player;
  const fs::path shm = "/dev/shm";
  struct stat a {}, b {};
  // Different st_dev values mean different file systems. If /dev/shm is missing or on the same
  // one, a plain rename would do and the copying would not be tested, so the test is skipped.
  if (::stat(shm.c_str(), &a) != 0 || ::stat(player.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second file system at hand";
  }
  // The process number keeps test programs running at the same time out of one another's folder.
  const fs::path old = shm / ("karmu-old-" + std::to_string(::getpid()));
  fs::create_directories(old);
  std::ofstream(old / "karmu.til") << "12\r\n3\r\n";
  std::string message;
  EXPECT_EQ(pc::carry_old_statistics(old, player.path(), message), OldStatistics::MOVED);
  EXPECT_EQ(player.read("karmu.til"), "12\r\n3\r\n");
  EXPECT_FALSE(fs::exists(old / "karmu.til"));
  EXPECT_NE(message.find("was moved to"), std::string::npos) << message;
  // A copy is often written under a temporary name first. Exactly one file at the end means that
  // nothing but karmu.til was left in the player's folder.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(player.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
  // This folder is outside any TestFolder, so it is removed by hand. The checks above are EXPECTs,
  // which do not end the test, so a failed one still gets here.
  fs::remove_all(old);
}

}  // namespace
