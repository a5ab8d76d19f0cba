// The build's list of the game's data files (what make_assets is asked for and the package
// installs) is the game's own list, name for name and in its order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/outcome.h"

#ifndef KARMU_DATA_FILES
#error "the build names the data files in KARMU_DATA_FILES"
#endif

TEST(DataFiles, TheBuildListsTheFilesTheGameReads) {
  std::vector<std::string> listed;
  std::istringstream words(KARMU_DATA_FILES);
  for (std::string name; std::getline(words, name, ',');) listed.push_back(name);
  EXPECT_EQ(listed, game_data_files());
}
