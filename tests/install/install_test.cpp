// The installed program: `cmake --install` into a prefix of its own puts every file in its place,
// the installed karmu answers --version, --help and /? from an empty folder without writing there
// and plays there with the installed pictures, its statistics in the player's folder and its icon
// on its window, and the installed karmu_replay finds the installed pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/main.h"
#include "game/outcome.h"
#include "install/installed_tree.h"
#include "platform/demo/recorder.h"
#include "platform/headless_host.h"
#include "support/program_run.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

using install_test::installed;

std::string read(const fs::path& file) { return TestFolder::read_path(file); }

// The tests here take their tree from installed() and only read it or run programs from it, so
// keep it unchanged: each test writes into its own TestFolder instead.
TEST(Install, PutsEveryFileInItsPlace) {
  const fs::path& prefix = installed();
  for (const std::string& file : install_test::installed_files("bin", "")) {
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  }
  for (const char* program : {"bin/karmu", "bin/karmu_replay"}) {
    // Masks out the owner's execute bit: a program installed as plain data would pass the check
    // above but could not be started.
    EXPECT_NE(fs::status(prefix / program).permissions() & fs::perms::owner_exec, fs::perms::none) << program;
  }
  for (const std::string& name : game_data_files()) {
    EXPECT_EQ(read(prefix / "share/karmu" / name), read(fs::path(KARMU_BUILD_DIR) / "game" / name)) << name;
  }
  // PNG pictures of their sizes (the width and height of the header).
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const std::string png = read(prefix / "share/icons/hicolor" / folder / "apps" / (KARMU_ID ".png"));
    // Width and height are big-endian 32-bit numbers at bytes 16 to 19 and 20 to 23, so 24 bytes
    // must be there before they are indexed. The two low bytes are enough here: 256 is 1 * 256 + 0
    // and 48 is 0 * 256 + 48. The casts matter where char is signed, as 128 would otherwise read
    // as -128.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(static_cast<uint8_t>(png[18]) * 256 + static_cast<uint8_t>(png[19]), size);
    EXPECT_EQ(static_cast<uint8_t>(png[22]) * 256 + static_cast<uint8_t>(png[23]), size);
  }
  const std::string desktop = read(prefix / "share/applications" / (KARMU_ID ".desktop"));
  // The newlines around an entry tie it to a whole line, so a longer value does not match. The
  // group header has none before it because it may open the file, and the Finnish comment is
  // open-ended: its wording is free.
  for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Karmu\n", "\nExec=karmu\n",
                           "\nIcon=" KARMU_ID "\n", "\nCategories=Game;Simulation;\n", "\nComment[fi]="}) {
    EXPECT_NE(desktop.find(line), std::string::npos) << line;
  }
  // rfind with position 0 can match only at the very start, so this asks whether the page begins
  // with that title line.
  EXPECT_EQ(read(prefix / "share/man/man6/karmu.6").rfind(".TH KARMU 6 ", 0), 0u);
  EXPECT_EQ(read(prefix / "share/man/man6/karmu_replay.6").rfind(".TH KARMU_REPLAY 6 ", 0), 0u);
  const std::string metainfo = read(prefix / "share/metainfo" / (KARMU_ID ".metainfo.xml"));
  // The release pattern stops after the version's closing quote, which leaves room for further
  // attributes such as a date.
  for (const char* part : {"<id>" KARMU_ID "</id>", "<launchable type=\"desktop-id\">" KARMU_ID ".desktop</launchable>",
                           "<release version=\"" KARMU_VERSION "\"", "<summary xml:lang=\"fi\">",
                           "<content_attribute id=\"money-gambling\">"}) {
    EXPECT_NE(metainfo.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(read(prefix / "share/doc/karmu/copyright").rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
}

TEST(Install, InstalledKarmuAnswersFromAnEmptyFolderAndWritesNothingThere) {
  const fs::path& prefix = installed();
  TestFolder empty, home;
  const std::string karmu = (prefix / "bin/karmu").string();
  // No display: nothing may open a window.
  const std::vector<std::string> env = {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                        "DISPLAY", "WAYLAND_DISPLAY"};
  // The expected text is UTF-8: the bytes C3 A4 are one letter. The escape ends before the m
  // because m is no hexadecimal digit.
  const std::string finnishHelp = "Parametrit:  /? --> T\xc3\xa4m\xc3\xa4 opasteruutu\n";

  const ProgramRun version = run_to_end(empty.path(), {karmu, "--version"}, env);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "karmu " KARMU_VERSION "\n");

  const ProgramRun help = run_to_end(empty.path(), {karmu, "--help"}, env);
  EXPECT_EQ(help.status, 0) << help.err;
  const size_t options = help.out.find("  --record FILE");
  const size_t game = help.out.find(finnishHelp);
  // Both finds are checked before they are compared: npos is the largest size_t, so with the
  // game's help missing the order check alone would still pass.
  EXPECT_NE(options, std::string::npos) << help.out;
  EXPECT_NE(game, std::string::npos) << help.out;
  EXPECT_LT(options, game) << "the port's options come before the game's help";

  const ProgramRun switchHelp = run_to_end(empty.path(), {karmu, "/?"}, env);
  EXPECT_EQ(switchHelp.status, 0) << switchHelp.err;
  // The switch prints the game's own help from the first byte, with no list of the port's options
  // ahead of it.
  EXPECT_EQ(switchHelp.out.rfind("\nKarmu versio 1.0", 0), 0u) << switchHelp.out;
  EXPECT_NE(switchHelp.out.find(finnishHelp), std::string::npos);

  const ProgramRun bad = run_to_end(empty.path(), {karmu, "--colour"}, env);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "karmu: unknown option --colour (karmu --help lists the options)\n");
  EXPECT_EQ(bad.out, "");

  // Checked last so that it covers all four runs, the refused option included.
  EXPECT_TRUE(fs::is_empty(empty.path())) << "nothing is written into the current folder";
}

TEST(Install, InstalledKarmuPlaysFromAnEmptyFolderWithItsStatisticsInThePlayersFolder) {
  // The && chain fails if one of the tools is missing, and the test is then skipped rather than
  // failed.
  if (run_to_end(".", {"/bin/sh", "-c", "command -v Xvfb && command -v xdotool && command -v xprop"}).status != 0) {
    GTEST_SKIP() << "needs Xvfb, xdotool and xprop";
  }
  const fs::path& prefix = installed();
  TestFolder empty, home;
  // The game in a window of a virtual display of its own, its icon read, then asked to close (as
  // SIGTERM does).
  const std::string script = "\"$0\" /G & game=$!; window=$(timeout 20 xdotool search --sync --all --pid $game --name '^Karmu$' "
                             "| head -n 1); xprop -id \"$window\" _NET_WM_ICON | head -n 1; kill -TERM $game; wait $game";
  const ProgramRun run = run_to_end(empty.path(),
                                    {ON_OWN_DISPLAY, "/bin/sh", "-c", script, (prefix / "bin/karmu").string()},
                                    {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                     "SDL_AUDIODRIVER=dummy", "KARMU_DATA",
                                     // Under the sanitizers: leave out what the system's libraries
                                     // hold until the end (found by the slow unwinder).
                                     "LSAN_OPTIONS=suppressions=" WINDOW_LSAN_SUPPRESSIONS ":print_suppressions=0",
                                     "ASAN_OPTIONS=fast_unwind_on_malloc=0"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Karmu versio 1.0"), std::string::npos) << "the report of a run that found its pictures";
  // The script keeps only the first line of xprop's answer, so the 64 x 64 picture has to be the
  // first one in the property.
  EXPECT_NE(run.out.find("_NET_WM_ICON(CARDINAL) = \tIcon (64 x 64):\n"), std::string::npos) << "the window's icon: " << run.out;
  // XDG_DATA_HOME is home/data, hence this path. The home folder is new, so no earlier statistics
  // can show up in the numbers.
  EXPECT_EQ(read(home / "data/karmu/karmu.til"), "0\r\n0\r\n0\r\n(dpros=8)\r\n");
  EXPECT_TRUE(fs::is_empty(empty.path())) << "nothing is written into the current folder";
}

// Records a game inside the test process, then has the installed karmu_replay play it from another
// folder.
TEST(Install, InstalledReplayFindsTheInstalledPictures) {
  const fs::path& prefix = installed();
  // A short game recorded with the build's pictures: no intro, then the window is closed.
  pc::HeadlessHost m;
  TestFolder game;
  // The game's working folder is this copy, not the build folder itself.
  for (const std::string& name : game_data_files()) fs::copy_file(fs::path(KARMU_BUILD_DIR) / "game" / name, game / name);
  m.pc().files().set_working_folder(game.path());
  pc::Demo start;
  start.args = {"/G"};
  // Pictures and player's files are noted before the run, as the state the recording starts from;
  // the player's files are read again for finish, after the game has ended.
  start.data = pc::data_prints(game.path(), game_data_files());
  start.files = pc::player_files(game.path(), game_player_files());
  // The recorder is attached before the close is scheduled and the game runs, so that it is there
  // for the whole game.
  pc::DemoRecorder recorder(m.pc(), start);
  m.close_at(pc::clocks_from_ms(3000));
  const int status = m.run_program(karmu_main, {"/G"});
  ASSERT_EQ(status, 0);
  recorder.finish(status, game_outcome(), pc::player_files(game.path(), game_player_files()));
  game.write("closed.demo", pc::format_demo(recorder.demo()));

  TestFolder empty;
  // Only the recording is passed and the current folder is empty, so the pictures have to be found
  // without help from the command line.
  const ProgramRun run = run_to_end(empty.path(), {(prefix / "bin/karmu_replay").string(), (game / "closed.demo").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  // The one input is the window's closing at 3000 ms, the only event given to the host.
  EXPECT_NE(run.out.find("the recorded game to its end (1 inputs, "), std::string::npos) << run.out << run.err;
  EXPECT_TRUE(fs::is_empty(empty.path()));
}

}  // namespace
