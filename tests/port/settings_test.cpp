// The settings file: each line read onto the options, every bad line told with its file and line
// number while the others still count, the settings in effect printed in the file's own form and
// read back the same, and the file found where the desktop keeps settings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/port/pictures_folder.h"
#include "platform/port/settings.h"

namespace {

using pc::Options;
using Lines = std::vector<std::string>;

struct Case {
  std::string text;
  std::function<bool(const Options&)> holds;
  Lines problems;
};

TEST(Settings, ReadsEachLineAndTellsEveryBadOneWithItsPlace) {
  const Case cases[] = {
      {"", [](const Options& o) { return o.scale == 0 && o.volume == 100 && !o.mute && !o.fullscreen; }, {}},
      {"[karmu]\nscale = 2\nvolume=40\nmute = yes\nfullscreen = on\n",
       [](const Options& o) { return o.scale == 2 && o.volume == 40 && o.mute && o.fullscreen; }, {}},
      {"# a comment\n; another\n\n   \t\nscreenshot_folder = /home/me/My Pictures \r\nscreenshot_4x3 = true\r\n",
       [](const Options& o) { return o.screenshotFolder == "/home/me/My Pictures" && o.screenshot4x3; }, {}},
      {"dir = /saves\ndata = /usr/share/karmu\nlang = en",
       [](const Options& o) { return o.dir == "/saves" && o.data == "/usr/share/karmu" && o.lang == "en"; }, {}},
      // The later line wins; an empty value leaves the setting as it was.
      {"scale = 2\nscale = 5\nvolume =\n", [](const Options& o) { return o.scale == 5 && o.volume == 100; }, {}},
      {"volume = 0\nmute = no\n", [](const Options& o) { return o.volume == 0 && !o.mute; }, {}},
      // Bad lines: each told, its setting at its default; the good ones around it still count.
      {"scale = 3\nvolume = 101\nmute = yes\n", [](const Options& o) { return o.scale == 3 && o.volume == 100 && o.mute; },
       {"karmu: F:2: volume takes a whole number from 0 to 100, not \"101\"; it keeps its default"}},
      {"fullscreen = maybe\nscale = 0\nscale = 2x\nlang = sv\n",
       [](const Options& o) { return !o.fullscreen && o.scale == 0 && o.lang.empty(); },
       {"karmu: F:1: fullscreen takes yes or no, not \"maybe\"; it keeps its default",
        "karmu: F:2: scale takes a whole number from 1 to 16, not \"0\"; it keeps its default",
        "karmu: F:3: scale takes a whole number from 1 to 16, not \"2x\"; it keeps its default",
        "karmu: F:4: lang takes fi or en, not \"sv\"; it keeps its default"}},
      {"scale 2\n--scale = 2\nrecord = a.demo\nconfig = other.conf\nScale = 2\n",
       [](const Options& o) { return o.scale == 0 && o.record.empty() && o.config.empty(); },
       {"karmu: F:1: \"scale 2\" is no \"key = value\" line; left out",
        "karmu: F:2: \"--scale\" is no setting (karmu --printconf lists them); left out",
        "karmu: F:3: \"record\" is no setting (karmu --printconf lists them); left out",
        "karmu: F:4: \"config\" is no setting (karmu --printconf lists them); left out",
        "karmu: F:5: \"Scale\" is no setting (karmu --printconf lists them); left out"}},
      // Another program's section: its lines are not Karmu's, and Karmu's own count again after it.
      {"[other]\nscale = 9\nvolume = 1\n[karmu]\nvolume = 30\n", [](const Options& o) { return o.scale == 0 && o.volume == 30; },
       {"karmu: F:1: the section [other] is not Karmu's; its settings are left out"}},
      // Control characters are shown as "?" in the line told; other bytes as they are.
      {std::string("\xff\x01\0=1\n", 6), [](const Options& o) { return o.volume == 100; },
       {"karmu: F:1: \"\xff??\" is no setting (karmu --printconf lists them); left out"}},
      {"\x1b[2J\n", [](const Options&) { return true; }, {"karmu: F:1: \"?[2J\" is no \"key = value\" line; left out"}},
  };
  for (const Case& c : cases) {
    Options o;
    Lines problems;
    pc::read_settings(c.text, "F", o, problems);
    EXPECT_TRUE(c.holds(o)) << c.text;
    EXPECT_EQ(problems, c.problems) << c.text;
  }
}

TEST(Settings, PrintedTheyReadBackTheSame) {
  Options a;
  a.fullscreen = true;
  a.scale = 4;
  a.volume = 0;
  a.mute = true;
  a.screenshotFolder = "/home/me/Kuvat/Karmu";
  a.screenshot4x3 = true;
  a.dir = "relative folder";
  a.lang = "fi";
  Options withLineEnd;
  withLineEnd.data = "/odd\nname";
  withLineEnd.volume = 70;
  for (const Options& o : {Options{}, a, withLineEnd}) {
    const std::string text = pc::settings_text(o);
    Options back;
    Lines problems;
    pc::read_settings(text, "printed", back, problems);
    EXPECT_EQ(problems, Lines{}) << text;
    for (const pc::OptionEntry& entry : pc::option_table()) {
      if (!entry.setting) continue;
      const std::string expected = entry.name == std::string("--data") ? std::string() : pc::option_value(entry, o);
      EXPECT_EQ(pc::option_value(entry, back), expected) << entry.name << "\n" << text;
      // Each setting is there with its comment, the help's line.
      EXPECT_NE(text.find("# " + std::string(entry.effect) + "\n"), std::string::npos) << entry.name;
    }
  }
  EXPECT_NE(pc::settings_text(withLineEnd).find("# data: its value cannot be written on one line"), std::string::npos);
}

TEST(Settings, TheFilesAreWhereTheDesktopKeepsThem) {
  EXPECT_EQ(pc::usual_settings_file("/x/cfg", "/home/me"), "/x/cfg/karmu/karmu.conf");
  EXPECT_EQ(pc::usual_settings_file(nullptr, "/home/me"), "/home/me/.config/karmu/karmu.conf");
  EXPECT_EQ(pc::usual_settings_file("", "/home/me"), "/home/me/.config/karmu/karmu.conf");
  EXPECT_EQ(pc::usual_settings_file("relative", "/home/me"), "/home/me/.config/karmu/karmu.conf");
  EXPECT_EQ(pc::usual_settings_file(nullptr, nullptr), "");
  EXPECT_EQ(pc::user_dirs_file("/x/cfg", "/home/me"), "/x/cfg/user-dirs.dirs");
  EXPECT_EQ(pc::user_dirs_file(nullptr, "/home/me"), "/home/me/.config/user-dirs.dirs");
}

TEST(Settings, ThePicturesFolderIsTheDesktopsOwn) {
  const std::pair<std::string, std::string> cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Kuvat\"\n", "/home/me/Kuvat"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"/srv/pics\"  \r\n", "/srv/pics"},
      {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/me/b"},
      {"XDG_PICTURES_DIR=\"$HOME\"\n", ""},   // the home folder: turned off
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},
      {"XDG_PICTURES_DIR=\"relative\"\n", ""},
      {"XDG_PICTURES_DIR=$HOME/unquoted\n", ""},
      {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", ""},
      {"#XDG_PICTURES_DIR=\"$HOME/Kuvat\"\n", ""},
      {"", ""},
  };
  for (const auto& [text, folder] : cases) EXPECT_EQ(pc::pictures_folder(text, "/home/me"), folder) << text;
  EXPECT_EQ(pc::pictures_folder("XDG_PICTURES_DIR=\"$HOME/Kuvat\"\n", nullptr), "");

  pc::FolderSearch search;
  search.home = "/home/me";
  EXPECT_EQ(pc::default_screenshot_folder(search, "XDG_PICTURES_DIR=\"$HOME/Kuvat\"\n"), "/home/me/Kuvat/Karmu");
  EXPECT_EQ(pc::default_screenshot_folder(search, ""), "/home/me/.local/share/karmu/screenshots");
  search.xdgDataHome = "/data";
  EXPECT_EQ(pc::default_screenshot_folder(search, ""), "/data/karmu/screenshots");
  // With a player's folder of the player's choice, everything goes there.
  search.dir = "/saves";
  EXPECT_EQ(pc::default_screenshot_folder(search, "XDG_PICTURES_DIR=\"$HOME/Kuvat\"\n"), "/saves");
  EXPECT_EQ(pc::default_screenshot_folder(pc::FolderSearch{}, ""), "");
}

}  // namespace
