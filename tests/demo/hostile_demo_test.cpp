// Demos from strangers: every field a real recording cannot hold is refused by karmu_replay in one
// line with status 2, at once and with the demo's bytes escaped; a replay ended by a signal leaves
// no scratch folder behind.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "demo_game.h"
#include "support/program_run.h"
#include "support/test_folder.h"

namespace {

using namespace demotest;

struct GameFolder {
  TestFolder folder;
  Recording recording;
  GameFolder() {
    put_game_files(folder.path());
    recording = record_game(folder.path(), 852076801, {}, 12);
  }
};

const GameFolder& game() {
  static const GameFolder g;
  return g;
}

TEST(HostileDemo, FieldsNoRecordingHoldsAreRefusedAtOnce) {
  const GameFolder& g = game();
  ASSERT_EQ(g.recording.status, 0);
  struct Case {
    const char* what;
    std::function<void(pc::Demo&)> change;
    const char* says;  // in the line after the demo's name
  };
  const Case cases[] = {
      {"a call cost of 2^31", [](pc::Demo& d) { d.callCost = 1ull << 31; }, "the call cost 2147483648 is outside 1..100"},
      {"a call cost of 2^40", [](pc::Demo& d) { d.callCost = 1ull << 40; }, "the call cost 1099511627776 is outside"},
      {"a call cost of 0", [](pc::Demo& d) { d.callCost = 0; }, "the call cost 0 is outside 1..100"},
      {"an end in a million years", [](pc::Demo& d) { d.end.time = 1ull << 62; }, "the end's moment"},
      {"an input in a million years",
       [](pc::Demo& d) {
         d.inputs.back().time = 1ull << 62;
         d.end.time = 1ull << 62;
       },
       "the moment 4611686018427387904 is outside"},
      {"a mouse far away", [](pc::Demo& d) { d.inputs.front().kind = pc::DemoInput::MOUSE, d.inputs.front().x = 1 << 30; },
       "the mouse's x 1073741824 is outside"},
      {"ten mouse buttons", [](pc::Demo& d) { d.inputs.front().kind = pc::DemoInput::MOUSE, d.inputs.front().buttons = 1023; },
       "the buttons 1023 is outside 0..7"},
      {"an exit status of a million", [](pc::Demo& d) { d.end.status = 1000000; }, "the exit status 1000000 is outside"},
      {"a start time beyond year 9999", [](pc::Demo& d) { d.startTime = INT64_MAX; }, "the start time"},
      {"a thousand arguments", [](pc::Demo& d) { d.args.assign(1000, "/G"); }, "more than 64 arguments"},
      {"a long argument", [](pc::Demo& d) { d.args = {std::string(100000, 'G')}; }, "a text longer than 256 bytes"},
      {"a huge statistics file", [](pc::Demo& d) { d.files.front().present = true, d.files.front().content.assign(1 << 20, ' '); },
       "a text longer than 65536 bytes"},
      {"a data file of a terabyte", [](pc::Demo& d) { d.data.front().size = 1ull << 40; }, "the size 1099511627776 is outside"},
      {"a terminal's controls in the program's name", [](pc::Demo& d) { d.program = "\x1b]0;owned\x07\x1b[31m"; },
       "recorded by karmu \\x1b]0;owned\\x07\\x1b[31m; this is karmu"},
  };
  for (const Case& c : cases) {
    pc::Demo d = g.recording.demo;
    c.change(d);
    TestFolder folder;
    folder.write("game.demo", pc::format_demo(d));
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run =
        run_to_end(folder.path(), {KARMU_REPLAY, "--data", g.folder.path().string(), (folder / "game.demo").string()});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    // Refused before any replay: far below a second even on a loaded machine under sanitizers.
    EXPECT_LT(seconds, 5.0) << c.what;
  }
}

// A replay ended by SIGTERM, SIGINT or SIGHUP ends by that signal and takes its scratch folder
// with it. The replay takes a few tens of milliseconds, and a loaded machine may let it end before
// the test gets to signal it; such a try ends as the replay does (status 0, its folder removed as
// well) and is made again, a few times at most.
TEST(HostileDemo, ReplayEndedBySignalRemovesItsScratchFolder) {
  const GameFolder& g = game();
  TestFolder demoFolder;
  demoFolder.write("game.demo", pc::format_demo(g.recording.demo));
  constexpr int TRIES = 20;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    int signalled = 0;
    for (int attempt = 0; attempt < TRIES && signalled == 0; ++attempt) {
      TestFolder tmp;
      TestFolder outputs;
      // A signal ignored here (as a background job ignores SIGINT) would stay ignored in the replay.
      struct sigaction before {}, deflt {};
      deflt.sa_handler = SIG_DFL;
      sigaction(signal, &deflt, &before);
      const pid_t pid =
          start_program(demoFolder.path(), {KARMU_REPLAY, "--data", g.folder.path().string(), (demoFolder / "game.demo").string()},
                        {"TMPDIR=" + tmp.path().string()}, outputs / "out.txt", outputs / "err.txt");
      sigaction(signal, &before, nullptr);
      ASSERT_GT(pid, 0);
      // Signalled once the replay has its folder and has begun to play in it, unless it has ended
      // already.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      auto busy = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
          if (std::filesystem::exists(entry.path() / "karmu.wav")) return true;
        }
        return false;
      };
      int status = 0;
      pid_t waited = 0;
      while (!busy() && (waited = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (waited == 0) {
        ::kill(pid, signal);
        waited = ::waitpid(pid, &status, 0);
      }
      ASSERT_EQ(waited, pid);
      const int ended = exit_status(status);
      // Either way no scratch folder is left.
      EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << signal << ", ended with " << ended;
      if (ended == 128 + signal) {
        ++signalled;
      } else {
        EXPECT_EQ(ended, 0) << signal << ": neither the signal nor the replay's own end: " << outputs.read("err.txt");
      }
    }
    EXPECT_EQ(signalled, 1) << signal << ": the replay ended before the signal in all " << TRIES << " tries";
  }
}

}  // namespace
