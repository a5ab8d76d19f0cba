// The help of the game as players start it: it needs no player's folder, display or data folder,
// and a report that cannot be printed is not passed off as printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_folder.h"

// The game for players is built with the window host (KARMU_WINDOW); without it there is no game
// to run, and the port's other tests are built alone.
#ifdef KARMU_GAME
namespace {

const std::string GAME_HELP_START = "\nKarmu versio 1.0";

// Nothing the game's run needs is there: no HOME, no XDG_DATA_HOME, no display, no pictures.
const std::vector<std::string> NOTHING = {"HOME", "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY", "KARMU_DATA"};

TEST(HelpRun, NeedsNoFolderDisplayOrData) {
  for (const char* word : {"/?", "--help"}) {
    TestFolder folder;
    const ProgramRun run = run_to_end(folder.path(), {KARMU_GAME, word}, NOTHING);
    EXPECT_EQ(run.status, 0) << word << ": " << run.err;
    EXPECT_EQ(run.err, "") << word;
    EXPECT_NE(run.out.find(GAME_HELP_START), std::string::npos) << word << ": " << run.out;
    EXPECT_NE(run.out.find("Parametrit:  /? --> T\xc3\xa4m\xc3\xa4 opasteruutu\n"), std::string::npos) << word;
    EXPECT_EQ(run.out.find("--scale") != std::string::npos, std::string(word) == "--help") << word;
  }
}

// Standard output on a full disk: one line on standard error and status 4, not 0.
TEST(HelpRun, OutputThatCannotBePrintedIsTold) {
  TestFolder folder;
  const ProgramRun run =
      run_to_end(folder.path(), {"/bin/sh", "-c", std::string("exec '") + KARMU_GAME + "' /? > /dev/full"}, NOTHING);
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err, "karmu: cannot print on standard output (no space left on device): the report is lost\n");
}

}  // namespace
#endif  // KARMU_GAME
