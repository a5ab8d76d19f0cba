// Runs recorded on the headless host and replayed: the recorder sees every input call with its
// moment and step, a whole game replays to the same end, and a replay that is not the recorded
// game says where and how it left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "demo_game.h"
#include "platform/demo/recorder.h"
#include "platform/pc.h"
#include "support/game_controls.h"
#include "support/test_folder.h"

namespace {

using namespace demotest;
using pc::clocks_from_ms;
using pc::DemoInput;

// Polls the keyboard until a key comes, waits 100 ms and ends with status 7; a close request
// ends it with status 9.
int key_then_wait(int, char**) {
  // The close request arrives as an exception thrown out of a service call, so the polling, the
  // read and the delay all stand inside the try. Status 9 tells this way out from the normal end's
  // 7.
  try {
    while (!pc::kbhit()) {
    }
    pc::getch();
    pc::delay(100);
  } catch (const pc::CloseRequest&) {
    return 9;
  }
  return 7;
}

// Places inputs so that they reach the program in different ways (due before its first call,
// during its polling, inside its delay) and checks the moment and state noted with each one.
TEST(DemoRecorder, TakesEveryInputCallWithItsMomentStepAndState) {
  pc::HeadlessHost m;
  pc::Demo start;
  start.args = {"/G"};
  // The recorder is attached before the run so that it sees the first input. The start time is set
  // only afterwards and is still expected in the demo, so a recorder that read it in its
  // constructor would fail here.
  pc::DemoRecorder recorder(m.pc(), start);
  m.pc().runtime().set_start_time(1234);
  m.at(0, [](pc::HeadlessHost& hm) { hm.pc().input_mouse(10, 20, 1); });  // due before the first call
  m.mouse_at(1000, 30, 40, 0);                                                 // while the program polls
  m.at(2000, [](pc::HeadlessHost& hm) { hm.pc().input_scancode(0x2A); });
  m.key_at(5000, pc::SC_A, clocks_from_ms(50));  // released during the program's delay
  // The program ends about 100 ms after the key, so a request at 200 ms never reaches it: the
  // status stays 7 and no sixth input is recorded.
  m.close_at(5000 + clocks_from_ms(200));
  const int status = m.run_program(key_then_wait, {"/G"});
  ASSERT_EQ(status, 7);
  // The end's status and figures are handed over here, so the checks of d.end below hold only
  // after this call.
  recorder.finish(status, {"figure 1"}, {});
  const pc::Demo& d = recorder.demo();
  ASSERT_EQ(d.inputs.size(), 5u) << "the close request came after the end";
  struct Want {
    DemoInput::Kind kind;
    pc::Clocks time;
    bool atCall;
  };
  // The first mouse input is due at clock 0, but a service call costs 2 clocks, so the first call
  // delivers it at clock 2 and it is marked atCall. The others come while the program polls or
  // waits and keep the exact moments they were set for, such as 1000 and 5000.
  const Want want[] = {{DemoInput::MOUSE, 2, true},
                       {DemoInput::MOUSE, 1000, false},
                       {DemoInput::SCANCODE, 2000, false},
                       {DemoInput::PRESS, 5000, false},
                       {DemoInput::RELEASE, 5000 + clocks_from_ms(50), false}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(d.inputs[i].kind, want[i].kind) << i;
    EXPECT_EQ(d.inputs[i].time, want[i].time) << i;
    EXPECT_EQ(d.inputs[i].atCall, want[i].atCall) << i;
    // This program draws no random numbers, so the generator's state is still its starting value
    // of 1 at every input.
    EXPECT_EQ(d.inputs[i].rand, 1u) << i;
  }
  EXPECT_EQ(d.inputs[0].x, 10);
  EXPECT_EQ(d.inputs[0].buttons, 1);
  EXPECT_EQ(d.inputs[2].key, 0x2A);
  EXPECT_EQ(d.inputs[3].key, pc::SC_A);
  EXPECT_EQ(d.program, pc::program_version());
  EXPECT_EQ(d.startTime, 1234);
  EXPECT_EQ(d.callCost, 2u);
  EXPECT_EQ(d.args, start.args);
  EXPECT_EQ(d.end.status, 7);
  EXPECT_EQ(d.end.time, m.now());
  EXPECT_EQ(d.end.figures, std::vector<std::string>{"figure 1"});
  EXPECT_TRUE(d.ownGenerator);
  const size_t before = d.inputs.size();
  m.pc().input_mouse(1, 1, 0);
  EXPECT_EQ(recorder.demo().inputs.size(), before) << "a finished recorder watches no more";
}

TEST(DemoRecorder, SaysWhenTheRunHadAnotherRandomGeneratorAndNoReplayTakesIt) {
  pc::HeadlessHost m;
  pc::DemoRecorder recorder(m.pc(), {});
  // The single number drawn comes from a source put in place of the program's own generator, which
  // the demo has to note because a replay could not repeat it.
  m.pc().runtime().set_rand_source([] { return 4; });
  m.run_program([](int, char**) { return pc::rand(); }, {});
  recorder.finish(0, {}, {});
  EXPECT_FALSE(recorder.demo().ownGenerator);
  const std::string text = pc::format_demo(recorder.demo());
  // The line breaks on both sides make sure that this is a whole line of the text and not a part
  // of a longer one.
  EXPECT_NE(text.find("\nrandom other\n"), std::string::npos);
  pc::Demo back;
  // The text is read back with the program version that wrote it, so the refusal cannot be one
  // about another version.
  EXPECT_EQ(pc::parse_demo(text, pc::program_version(), back),
            "recorded with another random generator than the program's own, which no replay has");
}

// Draws 1000 random numbers (service calls that are not polls), then polls the keyboard until a key
// comes and ends with status 3.
int count_then_poll(int, char**) {
  // At 2 clocks a call the draws take the clock to about 2000. The replay tests need this stretch,
  // in which the program calls services but does not poll.
  for (int i = 0; i < 1000; ++i) pc::rand();
  while (!pc::kbhit()) {
  }
  pc::getch();
  return 3;
}

// The small program recorded: a mouse move before its first call, a key while it polls.
pc::Demo recorded_poller() {
  pc::HeadlessHost m;
  pc::DemoRecorder recorder(m.pc(), {});
  m.at(0, [](pc::HeadlessHost& hm) { hm.pc().input_mouse(10, 20, 1); });
  // Clock 5000 lies well past the draws, so the key finds the program polling and is recorded with
  // atCall false.
  m.key_at(5000, pc::SC_A);
  const int status = m.run_program(count_then_poll, {});
  recorder.finish(status, {}, {});
  return recorder.demo();
}

std::string replay_poller(const pc::Demo& d) {
  pc::ReplayHost m(d);
  // The temporary folder lives until the whole return expression is done, so it exists for all of
  // the play and is removed afterwards.
  return m.play({count_then_poll, nullptr, {}}, TestFolder().path());
}

TEST(DemoReplay, DeliversEachInputInItsStepAndSaysWhenAMomentIsMissed) {
  const pc::Demo d = recorded_poller();
  ASSERT_EQ(d.inputs.size(), 2u) << "the key's release comes after the end";
  ASSERT_TRUE(d.inputs[0].atCall);
  ASSERT_FALSE(d.inputs[1].atCall);
  // The unchanged demo must replay first; only then do the failures below come from the changes
  // made to it.
  EXPECT_EQ(replay_poller(d), "");
  struct Case {
    const char* what;
    std::function<void(pc::Demo&)> change;
    const char* says;
  };
  // The calls end at clocks 2, 4, 6 and so on, so a moment of 3 is not yet due at the first call
  // and already missed at the second, hence "clock 3, here 4". Clock 1001 falls among the draws,
  // where no poll can take the second input. Without the key the polling would never end, so the
  // replay gives up a minute after the recorded end.
  const Case cases[] = {
      {"an input of a service call a clock late", [](pc::Demo& x) { x.inputs[0].time = 3; },
       "out of step at 0.000 s, input 1 of 2 (mouse): its moment was 0.000 s (clock 3, here 4)"},
      {"an input of a poll while the program computes", [](pc::Demo& x) { x.inputs[1].time = 1001; },
       "input 2 of 2 (press): its moment was 0.001 s"},
      {"the key never pressed", [](pc::Demo& x) { x.inputs.erase(x.inputs.begin() + 1, x.inputs.end()); },
       "out of step at the end (59.979 s): the program did not end within a minute of its recorded end"},
  };
  for (const Case& c : cases) {
    pc::Demo changed = d;
    c.change(changed);
    const std::string failure = replay_poller(changed);
    EXPECT_NE(failure.find(c.says), std::string::npos) << c.what << ": " << failure;
  }
}

struct Game {
  int64_t startTime;
  std::vector<std::string> args;
  int rounds;
};

TEST(RecordReplay, GamesReplayToTheSameEnd) {
  const Game games[] = {{852076801, {}, 3}, {852076801 + 1000, {"/M"}, 2}, {900000000, {"/G"}, 4}};
  for (const Game& g : games) {
    TestFolder folder;
    put_game_files(folder.path());
    // The counts do not start at zero, so the check below shows that the game adds to the
    // statistics it finds.
    folder.write("karmu.til", "100\r\n80\r\n80\r\n(dpros=8)\r\n");
    const Recording r = record_game(folder.path(), g.startTime, g.args, g.rounds);
    ASSERT_EQ(r.status, 0) << g.startTime;
    // The game was played: every round's coin went in, and the statistics file counts them.
    ASSERT_EQ(r.figures.size(), 6u);
    // rfind with position 0 tests only the start of the text. Each round puts in 5, so three
    // rounds must give "money 15 "; the blank at the end keeps "money 150" from passing.
    EXPECT_EQ(r.figures[2].rfind("money " + std::to_string(5 * g.rounds) + " ", 0), 0u) << r.figures[2];
    // For three rounds the first line must be 100 + 15 = 115, and the line break ends the number.
    EXPECT_EQ(r.statistics.rfind(std::to_string(100 + 5 * g.rounds) + "\r\n", 0), 0u) << r.statistics;
    ASSERT_EQ(r.demo.end.files.size(), 1u);
    EXPECT_EQ(r.demo.end.files[0].content, r.statistics);
    EXPECT_GT(r.demo.inputs.size(), 30u);
    pc::Demo parsed;
    // The replay gets the demo read back from its text, not the one in memory, so a field lost in
    // writing or reading shows up as a failed replay.
    ASSERT_EQ(pc::parse_demo(pc::format_demo(r.demo), pc::program_version(), parsed), "");
    EXPECT_EQ(replay(parsed, folder.path()), "") << g.startTime;
  }
}

// The same game recorded in each format version: the same run, screens printed each with its
// own hash, and each replays as recorded.
TEST(RecordReplay, AGameRecordedInEveryFormatVersionReplays) {
  TestFolder folder;
  put_game_files(folder.path());
  std::vector<Recording> recordings;
  for (int format = pc::DEMO_FORMAT_OLDEST; format <= pc::DEMO_FORMAT_VERSION; ++format) {
    recordings.push_back(record_game(folder.path(), 852076801, {}, 2, format));
  }
  // Adding a format version makes this fail until the count here is raised.
  ASSERT_EQ(recordings.size(), 3u);
  // The reference is taken only once the vector has stopped growing, since push_back may move the
  // elements and leave an earlier reference dangling.
  const Recording& first = recordings.front();
  ASSERT_EQ(first.status, 0);
  for (const Recording& r : recordings) {
    // The loop below reads both lists with one index, so their lengths must agree before it
    // starts.
    ASSERT_EQ(r.demo.inputs.size(), first.demo.inputs.size()) << "version " << r.demo.format;
    size_t sameScreens = 0;
    for (size_t i = 0; i < r.demo.inputs.size(); ++i) {
      EXPECT_EQ(r.demo.inputs[i].time, first.demo.inputs[i].time) << i;
      EXPECT_EQ(r.demo.inputs[i].rand, first.demo.inputs[i].rand) << i;
      sameScreens += r.demo.inputs[i].screen == first.demo.inputs[i].screen;
    }
    // The first recording would match itself at every input, so it is left out; for the others not
    // one print may agree.
    if (&r != &first) {
      EXPECT_EQ(sameScreens, 0u) << "each version prints a screen its own way, " << r.demo.format;
    }
  }
  for (const Recording& r : recordings) {
    const std::string text = pc::format_demo(r.demo);
    EXPECT_EQ(text.rfind("karmu-demo " + std::to_string(r.demo.format) + "\n", 0), 0u);
    pc::Demo parsed;
    ASSERT_EQ(pc::parse_demo(text, pc::program_version(), parsed), "");
    EXPECT_EQ(parsed.format, r.demo.format);
    EXPECT_EQ(replay(parsed, folder.path()), "") << "version " << r.demo.format;
    // Read as another version, its screens are not the ones the replay sees.
    parsed.format = r.demo.format % pc::DEMO_FORMAT_VERSION + 1;
    // The remainder wraps the newest version round to 1 and raises the others by one, so with a
    // newest version of 3 the numbers 1, 2, 3 become 2, 3, 1 and never stay the recording's own.
    EXPECT_NE(replay(parsed, folder.path()).find("the screen differs"), std::string::npos) << r.demo.format;
  }
}

// A recorded game, once for the tests that change it.
const Recording& recorded() {
  // The game is played once, on the first call. The folder is declared first because the recording
  // is made in it, and statics are destroyed in reverse order, so it also outlives the recording.
  static TestFolder folder;
  static const Recording r = [] {
    put_game_files(folder.path());
    return record_game(folder.path(), 852076801);
  }();
  return r;
}

const std::filesystem::path& game_files() {
  static TestFolder folder;
  // The comma expression lets a static's initializer fill the folder exactly once. This folder is
  // separate from the one the game was recorded in, so nothing written by that run is in it.
  static const bool made = (put_game_files(folder.path()), true);
  (void)made;
  return folder.path();
}

// The first input after `t` of the given kind with the given buttons.
DemoInput& input_after(pc::Demo& d, double seconds, DemoInput::Kind kind, int buttons = -1) {
  for (DemoInput& in : d.inputs) {
    // An input exactly at the given second counts too, and negative buttons accept any state of
    // them.
    if (in.time >= clocks_from_ms(seconds * 1000) && in.kind == kind && (buttons < 0 || in.buttons == buttons)) return in;
  }
  // The test is marked as failed but still gets a reference to a real input, which is why the list
  // must not be empty.
  ADD_FAILURE() << "no such input";
  return d.inputs.back();
}

// The release of the first press on the spin button.
DemoInput& spin_release(pc::Demo& d) {
  // Starts at the second input because each one is judged together with the one before it.
  for (size_t i = 1; i < d.inputs.size(); ++i) {
    DemoInput& in = d.inputs[i];
    // The recorded x is twice the screen's column, as the mouse counts 640 across a screen 320
    // wide. A release is a mouse input with no button down right after one with button 1 down.
    if (in.kind == DemoInput::MOUSE && in.x == 2 * gametest::SPIN.x && in.buttons == 0 &&
        d.inputs[i - 1].kind == DemoInput::MOUSE && d.inputs[i - 1].buttons == 1) {
      return in;
    }
  }
  ADD_FAILURE() << "no release";
  return d.inputs.back();
}

TEST(RecordReplay, AReplayThatIsNotTheRecordedGameSaysWhereAndHow) {
  ASSERT_EQ(recorded().status, 0);
  struct Case {
    const char* what;
    std::function<void(pc::Demo&)> change;
    const char* says;
  };
  // Some cases change what the run is given (start time, call cost, arguments, inputs, the
  // statistics file found), so the game itself goes another way. Others change only what was noted
  // of it, such as a print, the generator's state or the end, so the game plays the same and the
  // comparison has to fail. Flipping one bit with ^= 1 is sure to give a different value.
  const Case cases[] = {
      {"another start time", [](pc::Demo& d) { d.startTime += 1; }, "out of step at 3.000 s, input 1 of "},
      {"another call cost", [](pc::Demo& d) { d.callCost = 3; }, "out of step at "},
      {"no intro", [](pc::Demo& d) { d.args = {"/G"}; }, "out of step at 3.000 s, input 1 of "},
      {"a click moved to another button",
       [](pc::Demo& d) {
         // Only inputs after the first 10 seconds are moved, from column 31 to 74 (x 62 to 148),
         // so the replay follows the recording until the first of them.
         for (DemoInput& in : d.inputs) {
           if (in.time > clocks_from_ms(10000) && in.x == 2 * 31) in.x = 2 * 74;
         }
       },
       "the screen differs"},
      {"a press without its release", [](pc::Demo& d) { spin_release(d).buttons = 1; }, "(mouse): "},
      {"another screen at an input", [](pc::Demo& d) { input_after(d, 20, DemoInput::MOUSE).screen ^= 1; },
       "the screen differs"},
      {"another generator state", [](pc::Demo& d) { input_after(d, 20, DemoInput::MOUSE).rand ^= 1; },
       "the random numbers differ"},
      {"the quit click left out",
       [](pc::Demo& d) {
         while (d.inputs.back().time > d.end.time - clocks_from_ms(2000)) d.inputs.pop_back();
       },
       "out of step at the end ("},
      {"other figures", [](pc::Demo& d) { d.end.figures[2] = "money 1 1"; }, "out of step at the end ("},
      {"another end", [](pc::Demo& d) { d.end.time += 2; }, "the program ended at another moment"},
      {"another status", [](pc::Demo& d) { d.end.status = 1; }, "the program ended with status 0, recorded 1"},
      {"another statistics file", [](pc::Demo& d) { d.end.files[0].content += " "; }, "the player's file karmu.til differs"},
      {"statistics found otherwise", [](pc::Demo& d) { d.files[0] = {"karmu.til", true, "5\r\n5\r\n"}; },
       "out of step at the end ("},
      {"another console", [](pc::Demo& d) { d.end.console ^= 1; }, "the text printed differs"},
  };
  for (const Case& c : cases) {
    // Each case changes its own copy, since the recording is shared by several tests.
    pc::Demo d = recorded().demo;
    c.change(d);
    const std::string failure = replay(d, game_files());
    EXPECT_NE(failure.find(c.says), std::string::npos) << c.what << ": " << failure;
    // Whatever the difference, the message must begin with the place where the replay left the
    // recording.
    EXPECT_EQ(failure.rfind("out of step at ", 0), 0u) << c.what << ": " << failure;
  }
}

TEST(RecordReplay, LooksAtTheScreenLeaveTheRunAsItIs) {
  ASSERT_EQ(recorded().status, 0);
  const pc::Demo& d = recorded().demo;
  TestFolder folder;
  ASSERT_EQ(pc::prepare_replay_folder(d, game_files(), folder.path()), "");
  pc::ReplayHost m(d);
  std::vector<pc::Clocks> seen;
  // The looks at 3.0 and 3.0001 seconds are a tenth of a millisecond apart and may fall on the
  // same service call, so the order check at the end allows equal moments.
  for (double s : {0.5, 3.0, 3.0001, 17.25, 40.0}) {
    m.at_call_after(clocks_from_ms(s * 1000), [&seen](pc::ReplayHost& rm) { seen.push_back(rm.now()); });
  }
  // An empty result means that every input and the end still matched, so the looks cost the run
  // neither clocks nor random numbers.
  EXPECT_EQ(m.play(replayed_game(), folder.path()), "");
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_GE(seen[0], clocks_from_ms(500));
  EXPECT_LT(seen[0], clocks_from_ms(600)) << "a look comes at the next service call";
  EXPECT_GE(seen[4], clocks_from_ms(40000));
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(RecordReplay, DataFilesOtherThanRecordedAreNamed) {
  const pc::Demo& d = recorded().demo;
  TestFolder folder;
  for (const pc::DataPrint& p : d.data) std::filesystem::copy_file(game_files() / p.name, folder / p.name);
  EXPECT_EQ(pc::check_data_files(d, folder.path()), "");
  folder.write("KARMU_C.PCX", folder.read("KARMU_C.PCX") + "x");
  EXPECT_EQ(pc::check_data_files(d, folder.path()),
            "recorded with other game files (KARMU_C.PCX in " + folder.path().string() + " differs)");
  // The changed picture is put back first, so that the missing sound file is the only difference
  // left to report. Without overwrite_existing the copy would throw because the file exists.
  std::filesystem::copy_file(game_files() / "KARMU_C.PCX", folder / "KARMU_C.PCX",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(folder / "karmu.wav");
  EXPECT_EQ(pc::check_data_files(d, folder.path()), "the game file karmu.wav is not in " + folder.path().string());
}

TEST(RecordReplay, TheReplayFolderHoldsTheRecordedFilesByteForByte) {
  pc::Demo d = recorded().demo;
  // The length 7 is given because the content holds a zero byte, at which a plain C string would
  // stop. The second file is recorded as not present, so preparing the folder has to remove the
  // one written below.
  d.files = {{"karmu.til", true, std::string("5\r\n\0\xff\r\n", 7)}, {"old.til", false, ""}};
  TestFolder folder;
  folder.write("old.til", "left from before");
  ASSERT_EQ(pc::prepare_replay_folder(d, game_files(), folder.path()), "");
  // Counts the files compared, so that the loop cannot pass by skipping them all.
  size_t copied = 0;
  for (const pc::DataPrint& p : d.data) {
    if (!p.present) continue;
    EXPECT_EQ(folder.read(p.name), TestFolder::read_path(game_files() / p.name)) << p.name;
    ++copied;
  }
  EXPECT_GT(copied, 0u);
  EXPECT_EQ(folder.read("karmu.til"), d.files[0].content);
  EXPECT_FALSE(std::filesystem::exists(folder / "old.til")) << "a file the run had not is not there";

  // A data file's name taken by a folder: the copy is refused, the reason named.
  const auto data = std::find_if(d.data.begin(), d.data.end(), [](const pc::DataPrint& p) { return p.present; });
  TestFolder blocked;
  std::filesystem::create_directory(blocked / data->name);
  EXPECT_EQ(pc::prepare_replay_folder(d, game_files(), blocked.path()),
            "cannot copy " + data->name + " into " + blocked.path().string() + " (a folder, not a file)");
}

}  // namespace
