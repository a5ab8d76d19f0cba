// The settings file as the game for players reads it: found in the player's XDG_CONFIG_HOME,
// overridden by the command line, its bad lines told and passed over, never written; and what
// --printconf prints, read back with --config, gives the same settings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_folder.h"

#ifdef KARMU_GAME
namespace {

namespace fs = std::filesystem;

// The game with `words`, its home and its settings' folder in `home`.
ProgramRun karmu(const TestFolder& home, const std::string& configHome, std::vector<std::string> words) {
  // `words` is a copy, so the caller's list stays as it was; the program's path must come first,
  // with the arguments after it.
  words.insert(words.begin(), KARMU_GAME);
  return run_to_end(home.path(), words,
                    {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + configHome, "XDG_DATA_HOME", "DISPLAY",
                     "WAYLAND_DISPLAY"});
}

// Matches a whole line, so "volume = 10" is not found in "volume = 100", and "scale =" is found
// only where the value is empty. The line needs a line end on both sides: one at the very start of
// the output would not be found.
bool holds(const std::string& printed, const std::string& line) {
  return printed.find("\n" + line + "\n") != std::string::npos;
}

// Each case runs the game twice: once with the case's file and words, then with only what the
// first run printed.
TEST(SettingsRun, TheFileTheCommandLineAndTheirMeeting) {
  struct Case {
    const char* what;
    std::string file;  // the settings file's text; "-": none
    std::vector<std::string> words;
    std::vector<std::string> lines;  // lines --printconf prints
    std::string err;                 // "@" stands for the settings file's path
  };
  const Case cases[] = {
      {"file only", "[karmu]\nscale = 2\nvolume = 60\nmute = yes\nscreenshot_4x3 = yes\n", {},
       {"scale = 2", "volume = 60", "mute = yes", "screenshot_4x3 = yes", "fullscreen = no"}, ""},
      {"option overrides file", "scale = 2\nvolume = 60\nlang = fi\n", {"--scale", "5", "--volume=10", "--lang", "en"},
       {"scale = 5", "volume = 10", "lang = en"}, ""},
      {"bad line", "scale = 2\nvolume = loud\nfullscreen = yes\n", {},
       {"scale = 2", "volume = 100", "fullscreen = yes"},
       "karmu: @:2: volume takes a whole number from 0 to 100, not \"loud\"; it keeps its default\n"},
      {"missing file", "-", {}, {"scale =", "volume = 100", "mute = no", "lang ="}, ""},
      {"the folder given", "screenshot_folder = /x/shots\ndir = /x/saves\n", {},
       {"screenshot_folder = /x/shots", "dir = /x/saves"}, ""},
      {"the player's folder holds the screenshots", "dir = /x/saves\n", {}, {"screenshot_folder = /x/saves"}, ""},
  };
  for (const Case& c : cases) {
    TestFolder home;
    const fs::path config = home / "cfg";
    // Made for the "-" case too, so there only the file itself is absent, not its folder.
    fs::create_directories(config / "karmu");
    const fs::path file = config / "karmu" / "karmu.conf";
    if (c.file != "-") home.write("cfg/karmu/karmu.conf", c.file);
    std::vector<std::string> words = c.words;
    words.push_back("--printconf");
    const ProgramRun run = karmu(home, config.string(), words);
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    std::string err = c.err;
    // The path is known only now, as each case has a folder of its own. Just the first "@" is
    // replaced, which is enough for one message per case.
    if (const size_t at = err.find('@'); at != std::string::npos) err.replace(at, 1, file.string());
    EXPECT_EQ(run.err, err) << c.what;
    for (const std::string& line : c.lines) EXPECT_TRUE(holds(run.out, line)) << c.what << ": " << line << "\n" << run.out;
    // The game never writes its settings.
    EXPECT_EQ(fs::exists(file), c.file != "-") << c.what;
    if (c.file != "-") {
      EXPECT_EQ(TestFolder::read_path(file), c.file) << c.what;
    }

    // Printed, they are a settings file that gives the same settings.
    home.write("printed.conf", run.out);
    // "elsewhere" is never made, so the settings can come only from printed.conf. The case's own
    // words are not given again: in "option overrides file" the scale of 5 must now come from the
    // printed text.
    const ProgramRun back = karmu(home, (home / "elsewhere").string(), {"--config", "printed.conf", "--printconf"});
    EXPECT_EQ(back.status, 0) << c.what;
    EXPECT_EQ(back.err, "") << c.what;
    // The whole output is compared, so a setting that `lines` does not list must survive the round
    // trip as well.
    EXPECT_EQ(back.out, run.out) << c.what;
  }
}

TEST(SettingsRun, NoSettingsFolderOrOneThatCannotBeWrittenIsFine) {
  TestFolder home;
  const fs::path locked = home / "locked";
  fs::create_directories(locked);
  ::chmod(locked.c_str(), 0500);
  // Three values of XDG_CONFIG_HOME: a folder with mode 0500, which may be listed and entered but
  // not written; one that does not exist; and one that is no absolute path.
  for (const std::string& configHome : {locked.string(), (home / "missing").string(), std::string("relative")}) {
    const ProgramRun run = karmu(home, configHome, {"--printconf"});
    EXPECT_EQ(run.status, 0) << configHome << ": " << run.err;
    EXPECT_EQ(run.err, "") << configHome;
    EXPECT_TRUE(holds(run.out, "volume = 100")) << configHome;
    // The default pictures' folder, as nothing names one.
    EXPECT_TRUE(holds(run.out, "screenshot_folder = " + (home / ".local/share/karmu/screenshots").string())) << run.out;
  }
  ::chmod(locked.c_str(), 0700);
  // These checks come after all three runs, so a folder or file left by any of them would show
  // here.
  EXPECT_TRUE(fs::is_empty(locked));
  EXPECT_FALSE(fs::exists(home / "missing"));
  EXPECT_FALSE(fs::exists(home / ".config"));
  EXPECT_FALSE(fs::exists(home / ".local")) << "--printconf makes no folder";
}

TEST(SettingsRun, AChosenFileThatCannotBeReadIsToldAndTheGameGoesOn) {
  TestFolder home;
  // 70 * 1024 is 71680 bytes, over the limit of 65536. Being all "#", the text would be one long
  // comment if it were read, so the message can come only from its length.
  home.write("huge.conf", std::string(70 * 1024, '#'));
  fs::create_directories(home / "folder.conf");
  const std::pair<std::string, std::string> cases[] = {
      {"none.conf", "karmu: cannot read the settings none.conf (no such file or directory): the settings are the defaults\n"},
      {"folder.conf", "karmu: cannot read the settings folder.conf ("},
      {"huge.conf", "karmu: huge.conf: longer than 65536 bytes, so not read: the settings are the defaults\n"},
  };
  for (const auto& [file, says] : cases) {
    const ProgramRun run = karmu(home, (home / "cfg").string(), {"--config", file, "--printconf"});
    EXPECT_EQ(run.status, 0) << file;
    // Compares the beginning only: for folder.conf the expected text stops at the bracket, and the
    // reason after it is left open. The count of line ends below then makes sure that nothing
    // follows the one message.
    EXPECT_EQ(run.err.rfind(says, 0), 0u) << file << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(holds(run.out, "volume = 100")) << file;
  }
}

TEST(SettingsRun, ThePicturesFolderOfTheDesktop) {
  TestFolder home;
  std::filesystem::create_directories(home / "cfg");
  // There is no karmu.conf in this folder, so nothing names a screenshot folder and the desktop's
  // entry decides. $HOME stands for the test's own folder, which gives Kuvat/Karmu inside it.
  home.write("cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Kuvat\"\n");
  const ProgramRun run = karmu(home, (home / "cfg").string(), {"--printconf"});
  EXPECT_TRUE(holds(run.out, "screenshot_folder = " + (home / "Kuvat" / "Karmu").string())) << run.out;
  EXPECT_FALSE(fs::exists(home / "Kuvat")) << "made only when a screenshot is saved";
}

}  // namespace
#endif  // KARMU_GAME
