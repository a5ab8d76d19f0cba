// The English machine's pictures are installed as the language layer of the installed data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/port/game_folders.h"
#include "support/program_run.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

// Installs the build into a fresh prefix, compares the six installed language pictures byte for
// byte with the built ones, then runs the game's own folder search on the result. A failed install
// stops the test at once, as nothing after it could hold.
TEST(InstallEnglish, PutsTheEnglishPicturesInTheDataFoldersLanguageLayer) {
  TestFolder prefix;
  ASSERT_EQ(run_to_end(prefix.path(), {CMAKE_PROGRAM, "--install", KARMU_BUILD_DIR, "--prefix", prefix.path().string()}).status, 0);
  const fs::path data = prefix / "share" / "karmu";
  const fs::path english = data / pc::ENGLISH_FOLDER;
  EXPECT_TRUE(pc::holds_pictures(data));
  ASSERT_TRUE(pc::holds_pictures(english));
  for (char letter = 'A'; letter <= 'F'; ++letter) {
    const std::string name = std::string("KARMU_") + letter + ".PCX";
    const std::string built = TestFolder::read_path(fs::path(KARMU_BUILD_DIR) / "game" / pc::ENGLISH_FOLDER / name);
    // Without this check, two empty strings would compare equal below and the installed picture
    // would seem right.
    EXPECT_FALSE(built.empty()) << name;
    EXPECT_EQ(TestFolder::read_path(english / name), built) << name;
    EXPECT_NE(TestFolder::read_path(data / name), built) << name << " is the Finnish one in share/karmu";
  }
  // The installed game finds the layer there when English is chosen.
  pc::FolderSearch search;
  // The search gets the layout just installed: the program in bin, the pictures in share/karmu.
  search.executableDir = prefix / "bin";
  search.installedData = data;
  search.dir = prefix / "player";
  search.language = "en";
  pc::GameFolders folders;
  std::string error;
  ASSERT_TRUE(pc::find_game_folders(search, folders, error)) << error;
  EXPECT_EQ(folders.language, english);
}

}  // namespace
