// The demo file of --record: made under a new name of its own, never through anything planted,
// and put in its place only whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/demo/recorder.h"
#include "support/test_folder.h"

namespace {

std::set<std::string> names_in(const TestFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.insert(entry.path().filename());
  return names;
}

// Links planted where a demo file was once written beside its place: none is written through,
// and the demo takes its place whole.
TEST(DemoFile, NeverWritesThroughAPlantedLink) {
  TestFolder folder;
  folder.write("precious", "keep");
  for (const char* name : {"game.demo.part", "game.demo.tmp", "game.demo~"}) {
    std::filesystem::create_symlink(folder / "precious", folder / name);
  }
  pc::DemoFile demo(folder / "game.demo");
  ASSERT_TRUE(demo.open());
  EXPECT_EQ(folder.read("precious"), "keep");
  ASSERT_TRUE(demo.write("karmu-demo 1\n"));
  EXPECT_EQ(folder.read("precious"), "keep");
  EXPECT_EQ(folder.read("game.demo"), "karmu-demo 1\n");
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "game.demo"));
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"precious", "game.demo", "game.demo.part", "game.demo.tmp", "game.demo~"}));
}

// A demo whose place is a link is not written there; neither it nor what it names changes.
TEST(DemoFile, APlaceThatIsALinkIsLeftAsItIs) {
  TestFolder folder;
  folder.write("precious", "keep");
  std::filesystem::create_symlink(folder / "precious", folder / "game.demo");
  pc::DemoFile demo(folder / "game.demo");
  ASSERT_TRUE(demo.open());
  EXPECT_FALSE(demo.write("karmu-demo 1\n"));
  EXPECT_EQ(folder.read("precious"), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "game.demo"));
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"precious", "game.demo"}));
}

// A run that ends before its demo is written leaves the old demo and nothing beside it.
TEST(DemoFile, AnUnwrittenDemoLeavesTheOldOne) {
  TestFolder folder;
  folder.write("game.demo", "old");
  {
    pc::DemoFile demo(folder / "game.demo");
    ASSERT_TRUE(demo.open());
    EXPECT_EQ(names_in(folder).size(), 2u);
  }
  EXPECT_EQ(folder.read("game.demo"), "old");
  EXPECT_EQ(names_in(folder), std::set<std::string>{"game.demo"});
  pc::DemoFile demo(folder / "game.demo");
  ASSERT_TRUE(demo.open());
  ASSERT_TRUE(demo.write("new"));
  EXPECT_EQ(folder.read("game.demo"), "new");
  EXPECT_EQ(names_in(folder), std::set<std::string>{"game.demo"});
  pc::DemoFile nowhere("/nonexistent/game.demo");
  EXPECT_FALSE(nowhere.open());
}

}  // namespace
