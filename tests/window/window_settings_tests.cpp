// The player's settings of the window: F12 screenshots, the window's size, the full screen and no
// sound at all; the game for players taking them from its settings file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "window_harness.h"

namespace {

// The PNG files in a folder.
std::vector<std::filesystem::path> pictures_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  }
  return files;
}

TEST(Screenshot, F12SavesTheScreenInTheFolderAndNeverReachesTheProgram) {
  TestFolder shots;
  Demo demo(Launch{WINDOW_DEMO, {"--shots=" + shots.path().string()}, "dummy", {}, {}});
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  // Twice within a second: two pictures, neither replaced. Then 's': the program's own copy of
  // its screen, to compare them with.
  demo.key("F12 F12 s");
  ASSERT_TRUE(demo.wait_for("saved")) << demo.output();
  demo.key("Escape");
  ASSERT_EQ(demo.wait_exit(), 0) << demo.errors();

  const std::string out = demo.output();
  EXPECT_EQ(out.find("key 0 134"), std::string::npos) << out;  // F12's code
  EXPECT_NE(out.find("key 115\n"), std::string::npos) << out;
  const auto files = pictures_in(shots.path());
  ASSERT_EQ(files.size(), 2u) << demo.errors();
  const std::string err = demo.errors();
  for (const auto& file : files) {
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(karmu-\d{8}-\d{6}(-2)?\.png)")))
        << file;
    EXPECT_NE(err.find("saved as " + file.string() + "\n"), std::string::npos) << err;
    // The picture is the screen as the program saw it.
    const std::string rgb = sh("convert " + file.string() + " -depth 8 rgb:-");
    const std::vector<uint8_t> screen = demo.program_screen();
    ASSERT_EQ(rgb.size(), 320u * 200 * 3) << file;
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < screen.size(); ++i) {
      if (screen[i] != static_cast<uint8_t>(rgb[i]) && differ++ == 0) first = i;
    }
    EXPECT_EQ(differ, 0u) << file << ": first at pixel " << first / 3 % 320 << "," << first / 3 / 320;
  }
}

// The game as players start it, its settings file choosing the folder (made when first needed)
// and the 4:3 copy; a bad line of the file is told and the game plays all the same.
TEST(Screenshot, TheSettingsFileChoosesTheFolderAndTheCopyAt4x3) {
  if (!std::filesystem::exists(KARMU_GAME_DIR "/KARMU_A.PCX")) GTEST_SKIP() << "no game files (KARMU_ASSETS off)";
  TestFolder home;
  const std::filesystem::path shots = home / "Kuvat" / "Karmu shots";
  const std::filesystem::path config = home / "cfg";
  std::filesystem::create_directories(config / "karmu");
  const std::string settings =
      "[karmu]\nscale = 2\nscreenshot_folder = " + shots.string() + "\nscreenshot_4x3 = yes\nvolume = loud\n";
  home.write("cfg/karmu/karmu.conf", settings);
  Demo game(Launch{KARMU_GAME, {"--dir", ".", "/G"}, "dummy", {{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", config.string()}},
                   game_files()});
  ASSERT_TRUE(game.find_window()) << game.errors();
  EXPECT_FALSE(std::filesystem::exists(shots));
  game.key("F12");
  ASSERT_TRUE(eventually([&] { return pictures_in(shots).size() == 2; })) << game.errors();
  std::string title;
  EXPECT_TRUE(eventually([&] { return (title = game.title()).rfind("Screenshot saved: karmu-", 0) == 0; })) << title;
  EXPECT_TRUE(eventually([&] { return game.title() == "Karmu"; }, std::chrono::seconds(10))) << game.title();
  game.key("Escape");
  EXPECT_EQ(game.wait_exit(), 0) << game.errors();
  EXPECT_EQ(game.errors().rfind("karmu: " + (config / "karmu" / "karmu.conf").string() +
                                    ":5: volume takes a whole number from 0 to 100, not \"loud\"; it keeps its default\n",
                                0),
            0u)
      << game.errors();
  EXPECT_EQ(home.read("cfg/karmu/karmu.conf"), settings) << "never written";

  auto files = pictures_in(shots);
  std::sort(files.begin(), files.end());  // NAME.png before NAME-4x3.png? '-' sorts before '.'
  const std::filesystem::path copy = files[0], picture = files[1];
  EXPECT_EQ(copy.stem().string(), picture.stem().string() + "-4x3");
  EXPECT_EQ(title, "Screenshot saved: " + picture.filename().string());
  EXPECT_EQ(sh("identify -format '%w %h' '" + picture.string() + "'"), "320 200");
  EXPECT_EQ(sh("identify -format '%w %h' '" + copy.string() + "'"), "640 480") << "the window's picture at scale 2";
  // The copy is the picture as the window shows it: each pixel's centre keeps its colour.
  const std::string rgb = sh("convert '" + picture.string() + "' -depth 8 rgb:-");
  const Image shown = read_ppm(sh("convert '" + copy.string() + "' -depth 8 ppm:-"));
  ASSERT_EQ(rgb.size(), 320u * 200 * 3);
  const double share = match(shown, Rect{0, 0, 640, 480}, std::vector<uint8_t>(rgb.begin(), rgb.end()));
  EXPECT_GT(share, 0.95) << copy;
}

// A folder that cannot be made (a file has its name): said on standard error and in the title.
TEST(Screenshot, AFolderThatCannotBeMadeIsTold) {
  TestFolder place;
  place.write("taken", "a file, not a folder");
  const std::filesystem::path shots = place / "taken" / "shots";
  Demo demo(Launch{WINDOW_DEMO, {"--shots=" + shots.string()}, "dummy", {}, {}});
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  demo.key("F12");
  EXPECT_TRUE(eventually([&] { return demo.title() == "Karmu - screenshot not saved"; })) << demo.title();
  demo.key("Escape");
  ASSERT_EQ(demo.wait_exit(), 0) << demo.errors();
  EXPECT_EQ(demo.errors().rfind("karmu: cannot make the folder " + shots.string() + " (", 0), 0u) << demo.errors();
  EXPECT_EQ(place.read("taken"), "a file, not a folder");
}

TEST(Screenshot, WithoutAFolderItGoesToTheWorkingFolder) {
  Demo demo(Launch{WINDOW_DEMO, {}, "dummy", {}, {}});
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  demo.key("F12");
  ASSERT_TRUE(eventually([&] { return pictures_in(demo.folder().path()).size() == 1; })) << demo.errors();
  demo.key("Escape");
  EXPECT_EQ(demo.wait_exit(), 0) << demo.errors();
}

// F11 is the window's too; where the run is not kept as a demo (here, and a demo played in the
// game's window) it says so and makes nothing.
TEST(VideoKey, NeverReachesTheProgramAndWithoutAKeptRunSaysSo) {
  TestFolder shots;
  Demo demo(Launch{WINDOW_DEMO, {"--shots=" + shots.path().string()}, "dummy", {}, {}});
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  demo.key("F11 s");
  ASSERT_TRUE(demo.wait_for("saved")) << demo.output();
  demo.key("Escape");
  ASSERT_EQ(demo.wait_exit(), 0) << demo.errors();
  const std::string out = demo.output();
  EXPECT_EQ(out.find("key 0 133"), std::string::npos) << out;  // F11's code
  EXPECT_NE(out.find("key 115\n"), std::string::npos) << out;
  EXPECT_NE(demo.errors().find("karmu: no video of a demo played in the window"), std::string::npos) << demo.errors();
  for (const auto& entry : std::filesystem::directory_iterator(shots.path())) {
    EXPECT_NE(entry.path().extension(), ".webm") << entry.path();
  }
}

TEST(WindowSettings, ScaleFullScreenAndMute) {
  struct Case {
    std::vector<std::string> args;
    int w, h;
    bool sound;
  };
  const Case cases[] = {
      {{"--scale=2"}, 640, 480, true},
      {{"--scale=1", "--mute"}, 320, 240, false},
      {{"--fullscreen"}, 1280, 1024, true},  // the whole screen (laid over it: the tests' X server has no window manager)
  };
  for (const Case& c : cases) {
    Demo demo(Launch{WINDOW_DEMO, c.args, "disk", {}, {}});
    ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
    ASSERT_TRUE(demo.find_window());
    const bool fullscreen = c.args[0] == "--fullscreen";
    EXPECT_NE(demo.output().find(fullscreen ? "full screen 1\n" : "full screen 0\n"), std::string::npos) << c.args[0];
    Image shot;
    EXPECT_TRUE(eventually([&] {
      shot = demo.screenshot();
      return shot.w == c.w && shot.h == c.h;
    })) << c.args[0] << ": " << shot.w << "x" << shot.h;
    demo.key("Escape");
    ASSERT_EQ(demo.wait_exit(), 0) << demo.errors();
    // Muted, no sound device is opened at all: nothing played, no warning either.
    EXPECT_EQ(std::filesystem::exists(demo.folder() / "audio.raw"), c.sound) << c.args[0];
    EXPECT_EQ(demo.output().find("audio-rate 0\n") == std::string::npos, c.sound) << c.args[0];
    EXPECT_EQ(demo.errors(), "") << c.args[0];
  }
}

}  // namespace
