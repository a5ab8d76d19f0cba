// The real game in its window (under Xvfb) started in hostile folders: a link planted under the
// old temporary name, a statistics file that cannot be read or that is a link to a device, a FIFO
// in place of a picture. Each run ends at once, with its documented status and one line on
// standard error, and leaves alone what it could not read and everything outside its folder.
//
// The game is a separate process in real time: the tests wait for it, each wait bounded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// The game as the build makes it, beside its pictures and its tune.
const fs::path GAME = KARMU_GAME;
const char* const GAME_FILES[] = {"KARMU_A.PCX", "KARMU_B.PCX", "KARMU_C.PCX", "KARMU_D.PCX",
                                  "KARMU_E.PCX", "KARMU_F.PCX", "karmu.wav"};

struct Ended {
  int status = -1;  // -1: still running when the time was up (it is then killed)
  std::string output, errors;
};

// Runs the game in `folder`, which is its player's folder too, with `args`; with `closeOnceShown`, the game is asked to close (as a
// terminal's Ctrl+C or SIGTERM does) once its window is up. The game then has `patience` to end.
Ended run_game(const fs::path& folder, const std::vector<std::string>& args, bool closeOnceShown, seconds patience) {
  TestFolder console;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, (console / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (console / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> words{GAME.string(), "--dir", folder.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The player's own settings file is not read: the test's settings are its own.
  std::vector<std::string> settings{"SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + (console / "config").string(),
                                    "LSAN_OPTIONS=suppressions=" WINDOW_LSAN_SUPPRESSIONS ":print_suppressions=0",
                                    "ASAN_OPTIONS=fast_unwind_on_malloc=0"};
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("SDL_AUDIODRIVER=", 0) != 0 && s.rfind("LSAN_OPTIONS=", 0) != 0 && s.rfind("ASAN_OPTIONS=", 0) != 0 &&
        s.rfind("XDG_CONFIG_HOME=", 0) != 0) {
      settings.push_back(s);
    }
  }
  std::vector<char*> envp;
  for (std::string& s : settings) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, GAME.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  Ended ended;
  if (spawned != 0) return ended;

  if (closeOnceShown) {
    // The window is there once the program runs: its handlers for the close signals are set.
    const std::string find = "timeout 20 xdotool search --sync --all --pid " + std::to_string(pid) + " --name '^Karmu$' >/dev/null 2>&1";
    if (std::system(find.c_str()) == 0) ::kill(pid, SIGTERM);
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (status != -1) ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ended.output = console.read("out");
  ended.errors = console.read("err");
  return ended;
}

struct HostileWindowCase {
  const char* what;
  std::vector<std::string> args;
  bool closeOnceShown;  // the game runs until the player closes it
  std::function<void(const TestFolder& folder, const TestFolder& outside)> plant;
  int status;
  std::string errorLine;  // a part of standard error
  std::function<void(const TestFolder& folder, const TestFolder& outside)> check;
};

TEST(HostileFolderWindow, EachRunEndsAtOnceAndKeepsWhatItCouldNotRead) {
  ASSERT_TRUE(fs::exists(GAME)) << GAME;
  const HostileWindowCase cases[] = {
      {"karmu.tmp a link to a file outside", {"/G"}, true,
       [](const TestFolder& f, const TestFolder& o) { fs::create_symlink(o / "victim", f / "karmu.tmp"); }, 0, "",
       [](const TestFolder& f, const TestFolder&) {
         EXPECT_TRUE(fs::is_symlink(f / "karmu.tmp"));
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f / "karmu.til")));
         EXPECT_EQ(f.read("karmu.til"), "0\r\n0\r\n0\r\n(dpros=8)\r\n");
       }},
      {"karmu.til a folder (unreadable, for root too)", {"/G"}, true,
       [](const TestFolder& f, const TestFolder&) { fs::create_directories(f / "karmu.til" / "inside"); }, 4,
       "karmu: cannot read the statistics file karmu.til: a folder, not a file; it is left as it was\n",
       [](const TestFolder& f, const TestFolder&) { EXPECT_TRUE(fs::is_directory(f / "karmu.til" / "inside")); }},
      {"karmu.til a link to /dev/zero", {"/G"}, true,
       [](const TestFolder& f, const TestFolder&) { fs::create_symlink("/dev/zero", f / "karmu.til"); }, 4,
       "karmu: cannot read the statistics file karmu.til: a device, not a file; it is left as it was\n",
       [](const TestFolder& f, const TestFolder&) { EXPECT_EQ(fs::read_symlink(f / "karmu.til"), "/dev/zero"); }},
      {"KARMU_B.PCX a FIFO", {"/G"}, false,
       [](const TestFolder& f, const TestFolder&) {
         fs::remove(f / "KARMU_B.PCX");
         ASSERT_EQ(::mkfifo((f / "KARMU_B.PCX").c_str(), 0600), 0);
       },
       2, "karmu: cannot open KARMU_B.PCX: a FIFO, not a file\n",
       [](const TestFolder& f, const TestFolder&) { EXPECT_TRUE(fs::is_fifo(f / "KARMU_B.PCX")); }},
  };
  for (const HostileWindowCase& c : cases) {
    TestFolder folder, outside;
    for (const char* name : GAME_FILES) fs::copy_file(GAME.parent_path() / name, folder / name);
    outside.write("victim", "precious");
    c.plant(folder, outside);
    const Ended e = run_game(folder.path(), c.args, c.closeOnceShown, seconds(30));
    EXPECT_EQ(e.status, c.status) << c.what << "\n" << e.output << e.errors;
    EXPECT_NE(e.errors.find(c.errorLine), std::string::npos) << c.what << ": " << e.errors;
    if (c.status == 2) {
      EXPECT_EQ(e.output, "File KARMU_B.PCX not found!\n") << c.what;
    } else {
      EXPECT_EQ(e.output.substr(0, 6), "Peliin") << c.what << ": " << e.output;
    }
    EXPECT_EQ(outside.read("victim"), "precious") << c.what;
    c.check(folder, outside);
  }
}

// Where file permissions count (not for root, who runs the other tests here), a statistics file
// without read permission is kept as it was too.
TEST(HostileFolderWindow, StatisticsWithoutReadPermissionAreKept) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file; the folder case above stands in for it";
  TestFolder folder;
  for (const char* name : GAME_FILES) fs::copy_file(GAME.parent_path() / name, folder / name);
  folder.write("karmu.til", "7\r\n3\r\n42\r\n(dpros=8)\r\n");
  fs::permissions(folder / "karmu.til", fs::perms::none);
  const Ended e = run_game(folder.path(), {"/G"}, true, seconds(30));
  fs::permissions(folder / "karmu.til", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(e.status, 4) << e.errors;
  EXPECT_NE(e.errors.find("cannot read the statistics file karmu.til: permission denied"), std::string::npos) << e.errors;
  EXPECT_EQ(folder.read("karmu.til"), "7\r\n3\r\n42\r\n(dpros=8)\r\n");
}

}  // namespace
