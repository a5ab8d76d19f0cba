// The recorder's and the replay's screen prints look again only where the VGA's counts say the
// frame may have changed. Here whole games and every committed demo are replayed with the whole
// screen's print worked out anew beside them at every input: it must be the one the recording
// took (which the replay's own print was checked against), and a write the counts cannot see is
// caught.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_game.h"
#include "game/main.h"
#include "game/outcome.h"
#include "platform/demo/recorder.h"
#include "platform/pc.h"
#include "support/scripted_game.h"
#include "support/test_folder.h"

namespace {

using namespace demotest;
namespace fs = std::filesystem;

// Replays `demo` (its files prepared from `dataFolder`), working out the whole screen's print at
// each input it delivers and at the end. "" when the replay is the recorded game to its end and
// every such print is the recorded one; else the first difference.
std::string replay_beside_whole_prints(const pc::Demo& demo, const fs::path& dataFolder,
                                       const pc::ReplayedProgram& program = replayed_game()) {
  TestFolder folder;
  const std::string prepared = pc::prepare_replay_folder(demo, dataFolder, folder.path());
  if (!prepared.empty()) return prepared;
  pc::ReplayHost m(demo);
  const pc::Vga& vga = m.pc().vga();  // looked at without a hand-out
  size_t next = 0;
  std::string differs;
  m.pc().set_input_observer([&](const pc::VirtualPc::Input&) {
    if (differs.empty() && next < demo.inputs.size() && pc::screen_print(vga, demo.format) != demo.inputs[next].screen) {
      differs = "input " + std::to_string(next + 1) + ": the whole screen's print is not the recorded one";
    }
    ++next;
  });
  const std::string failure = m.play(program, folder.path());
  if (!failure.empty()) return failure;
  if (!differs.empty()) return differs;
  if (next != demo.inputs.size()) return std::to_string(next) + " inputs delivered";
  if (pc::screen_print(vga, demo.format) != demo.end.screen) return "the end: the whole screen's print differs";
  return "";
}

// The fingerprinted scripted game (the intro's music, three rounds, a collect, both pages),
// recorded in the format version `format`.
pc::Demo record_scripted_game(const fs::path& folder, int format) {
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder);
  m.pc().runtime().set_start_time(852076801);
  pc::Demo start;
  start.format = format;
  start.data = pc::data_prints(folder, game_data_files());
  start.files = pc::player_files(folder, game_player_files());
  pc::DemoRecorder recorder(m.pc(), start);
  gametest::script_whole_game(m, [](pc::HeadlessHost&) {});
  const int status = m.run_program(karmu_main, {});
  recorder.finish(status, game_outcome(), pc::player_files(folder, game_player_files()));
  return recorder.demo();
}

TEST(EveryPrint, TheScriptedGameInEveryFormatVersion) {
  TestFolder data;
  put_game_files(data.path());
  for (int format = pc::DEMO_FORMAT_OLDEST; format <= pc::DEMO_FORMAT_VERSION; ++format) {
    TestFolder folder;
    put_game_files(folder.path());
    const pc::Demo demo = record_scripted_game(folder.path(), format);
    ASSERT_GT(demo.inputs.size(), 50u) << "version " << format;
    EXPECT_EQ(replay_beside_whole_prints(demo, data.path()), "") << "version " << format;
  }
}

TEST(EveryPrint, TheDemoTestsGameWithTheIntroAndWithout) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"/G"}}) {
    TestFolder folder;
    put_game_files(folder.path());
    const Recording r = record_game(folder.path(), 900000000, args, 4);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(replay_beside_whole_prints(r.demo, folder.path()), "") << args.size();
  }
}

TEST(EveryPrint, EveryCommittedDemo) {
  const fs::path source = std::getenv("KARMU_SOURCE_DIR");
  TestFolder data;
  put_game_files(data.path());
  std::vector<fs::path> demos = {source / "docs/clip/spin_and_win.demo"};
  for (const auto& entry : fs::directory_iterator(source / "tests/demo/page_demos")) demos.push_back(entry.path());
  ASSERT_EQ(demos.size(), 4u);
  for (const fs::path& file : demos) {
    pc::Demo demo;
    pc::ReplayFolder unused;
    ASSERT_EQ(pc::set_up_replay(file, data.path(), demo, unused), "") << file;
    EXPECT_EQ(replay_beside_whole_prints(demo, data.path()), "") << file;
  }
}

// With the mouse pointer shown, writes after each of two keys with `write` (given the key's
// number from 1).
template <class Write>
int write_after_each_key(Write write) {
  pc::Regs in{}, out{};
  in.ax = pc::MOUSE_RESET;
  pc::int86(pc::INT_MOUSE, &in, &out);
  in.ax = pc::MOUSE_SHOW;
  pc::int86(pc::INT_MOUSE, &in, &out);
  for (int key = 1; key <= 2; ++key) {
    while (!pc::kbhit()) {
    }
    pc::getch();
    write(key);
  }
  return 0;
}

// Against the frame buffer's rule: the pointer kept over a wait for a key and written through.
int writes_through_a_kept_pointer(int, char**) {
  uint8_t* kept = pc::video_memory();
  return write_after_each_key([kept](int key) { kept[1000] = static_cast<uint8_t>(key); });
}

// Names rows 10 and 11 (bytes 3200 .. 3839, in the fourth 1 KB block), then writes row `ROW`.
template <int ROW>
int writes_row_after_naming_rows_10_and_11(int, char**) {
  return write_after_each_key([](int key) { pc::video_rows(10, 2)[ROW * 320 + 5] = static_cast<uint8_t>(key); });
}

// The program run on the headless host with two keys, recorded, then replayed beside the whole
// screen's print.
std::string record_and_replay(int (*program)(int, char**)) {
  pc::HeadlessHost m;
  pc::DemoRecorder recorder(m.pc(), pc::Demo{});
  m.key_at(pc::clocks_from_ms(100), pc::SC_A, pc::clocks_from_ms(50));
  m.key_at(pc::clocks_from_ms(300), pc::SC_A, pc::clocks_from_ms(50));
  const int status = m.run_program(program, {});
  if (status != 0) return "status " + std::to_string(status);
  recorder.finish(status, {}, {});
  TestFolder data;
  return replay_beside_whole_prints(recorder.demo(), data.path(), {program, nullptr, {}});
}

TEST(EveryPrint, AWriteThePrintsCannotSeeIsCaught) {
  EXPECT_EQ(record_and_replay(writes_through_a_kept_pointer),
            "input 2: the whole screen's print is not the recorded one");
}

// A write in the rows named is seen; one rows away from them (another block) is not, and the
// whole print beside the replay says so.
TEST(EveryPrint, AWriteOutsideTheNamedRowsIsCaught) {
  EXPECT_EQ(record_and_replay(writes_row_after_naming_rows_10_and_11<11>), "");
  EXPECT_EQ(record_and_replay(writes_row_after_naming_rows_10_and_11<100>),
            "input 2: the whole screen's print is not the recorded one");
  EXPECT_EQ(record_and_replay(writes_row_after_naming_rows_10_and_11<2>),
            "input 2: the whole screen's print is not the recorded one");
}

}  // namespace
