// The whole game played on the headless host from its start: the test pictures, start-up in
// each intro mode, and every way start-up can fail.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/machine.h"
#include "game/main.h"
#include "game/sprites.h"
#include "gfx/palette.h"
#include "platform/headless_host.h"
#include "support/game_controls.h"
#include "support/game_fixtures.h"
#include "support/game_player.h"
#include "support/test_folder.h"
#include "support/test_pictures.h"

namespace {

using pc::Clocks;
using pc::clocks_from_ms;
using namespace gametest;

// The size is unsigned, so a file shorter than the 897 bytes taken off would wrap to a huge number
// and fail as well. The 128 bytes are the PCX header and the 769 are the palette at the end (a
// marker byte and 256 * 3 colour bytes), which leaves the packed pixels alone to be measured.
TEST(TestPictures, EveryPictureFitsTheReadersBuffer) {
  for (char letter = 'A'; letter <= 'F'; ++letter) {
    const std::string bytes = testpic::pcx_file_bytes(testpic::picture_pixels(letter), testpic::palette8(letter));
    EXPECT_LE(bytes.size() - 128 - 769, 64766u) << letter;
  }
}

// ---- start-up --------------------------------------------------------------------------------------------

struct IntroCase {
  const char* name;
  std::vector<std::string> args;
  // Handed to the scheduler. A higher cost slows the machine down, and with it the intro's fade.
  Clocks callCost;
  // This and colourFlow are expected results, not settings: the test compares them with what the
  // trace shows.
  bool music;
  bool colourFlow;
};

// The fixture holds nothing. Each case builds its own folder and host in the test body.
class IntroModes : public ::testing::TestWithParam<IntroCase> {};

TEST_P(IntroModes, StartUpAndQuit) {
  const IntroCase& c = GetParam();
  TestFolder folder;
  testpic::write_test_files(folder.path());
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  m.pc().scheduler().set_call_cost(c.callCost);
  // Must be on before the run, because the loop below reads both the timer set-ups and the game's
  // start from the trace.
  m.pc().trace().set_enabled(true);
  Player p(m, std::make_shared<Seen>());
  p.wait_for_game();
  p.click(QUIT);
  EXPECT_EQ(m.run_program(karmu_main, c.args), 0);
  int timerSetUps = 0;
  Clocks gameStart = 0;
  for (const pc::TraceEntry& e : m.pc().trace().entries()) {
    // Counts the full mode command for timer channel 0 (low byte then high byte, square wave).
    // Only a run with music is expected to send it, and just once.
    if (e.kind == pc::TraceEntry::PORT_OUT && e.a == pc::PORT_PIT_MODE && e.b == pc::pit_command(0, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE)) ++timerSetUps;
    // Mouse function 1 shows the pointer. Its first call is taken as the start of the game, and
    // the test for 0 keeps later calls from moving that time.
    if (gameStart == 0 && e.kind == pc::TraceEntry::INT_CALL && e.a == pc::INT_MOUSE && e.b == 1) gameStart = e.time;
  }
  EXPECT_EQ(timerSetUps, c.music ? 1 : 0);
  // The colour flow runs its 800 ticks (about 44 s) before the game starts.
  if (c.colourFlow) {
    // A tick is 65536 timer clocks, about 54.925 ms, so 800 ticks last about 43940 ms. The factor
    // 54.9 gives 43920 ms, a bound just below that.
    EXPECT_GE(pc::ms_from_clocks(gameStart), 800 * 54.9);
  } else {
    EXPECT_LT(pc::ms_from_clocks(gameStart), 20000.0);
  }
  EXPECT_EQ(m.pc().vga().mode(), 3);
  EXPECT_EQ(m.pc().runtime().console_output(), report(0, 0, 0, 0, 0, 0) + CLOSING_LINE);
  // The timer is the BIOS's again, at its usual rate.
  EXPECT_EQ(m.pc().pit().count(0), 65536u);
  // A set bit would hold back an interrupt line, so 0 means that none is left masked.
  EXPECT_EQ(m.pc().pic().mask(), 0);
}

// Between them the cases take each way through the intro: /G skips it, /M gives the colour flow
// even at cost 2, and without a switch the speed decides, with music at cost 2 and the colour flow
// at cost 20.
INSTANTIATE_TEST_SUITE_P(Modes, IntroModes,
                         ::testing::Values(IntroCase{"NoIntro", {"/G"}, 2, false, false},
                                           IntroCase{"NoMusic", {"/M"}, 2, false, true},
                                           IntroCase{"MusicOnAFastMachine", {}, 2, true, false},
                                           IntroCase{"ColourFlowOnASlowMachine", {}, 20, false, true}),
                         [](const ::testing::TestParamInfo<IntroCase>& info) { return std::string(info.param.name); });

// Only the length of the fade is measured here. That the same two costs lead to music and to the
// colour flow is checked by IntroModes.
TEST(StartUp, FadeTimeDecidesTheMusic) {
  // At the default call cost the intro fades in in under 35 ticks; at 20 it takes 35 or more.
  for (Clocks cost : {Clocks{2}, Clocks{20}}) {
    TestFolder folder;
    testpic::write_test_files(folder.path());
    pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
    m.pc().files().set_working_folder(folder.path());
    m.pc().scheduler().set_call_cost(cost);
    m.pc().trace().set_enabled(true);
    Player p(m, std::make_shared<Seen>());
    p.wait_for_game();
    p.key(pc::SC_ESC);
    ASSERT_EQ(m.run_program(karmu_main, {}), 0);
    // The intro's fade: from its first black-out (INT 10h AX=1012h) to the end of its 64th write
    // of DAC entry 255.
    Clocks begin = 0, end = 0;
    int writes255 = 0;
    for (const pc::TraceEntry& e : m.pc().trace().entries()) {
      if (begin == 0 && e.kind == pc::TraceEntry::INT_CALL && e.a == pc::INT_VIDEO && e.b == pc::VIDEO_SET_DAC_BLOCK) begin = e.time;
      // The order of the conditions matters: the counter goes up only for a write to entry 255
      // after the black-out, and stops once the 64th has set the end.
      if (begin != 0 && end == 0 && e.kind == pc::TraceEntry::PORT_OUT && e.a == pc::PORT_DAC_WRITE_INDEX && e.b == 255 &&
          ++writes255 == 64)
        end = e.time;
    }
    ASSERT_NE(end, 0u);
    const double ticks = static_cast<double>(end - begin) / 65536.0;
    // The fast bound is 34, not 35, because a span under 34 ticks crosses at most 34 tick
    // boundaries. It therefore stays below 35 even when counted in whole ticks, while 35.0 or more
    // crosses at least 35.
    if (cost == 2) {
      EXPECT_LT(ticks, 34.0);
    } else {
      EXPECT_GE(ticks, 35.0);
    }
  }
}

struct FailureCase {
  char letter;
  testpic::Fault fault;
  // Compared with the whole console output, so a closing line or report printed after the message
  // would fail the case.
  std::string message;
};

class StartUpFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartUpFailures, EndWithTheirMessageAndStatusTwo) {
  const FailureCase& c = GetParam();
  TestFolder folder;
  testpic::write_test_files(folder.path(), c.letter, c.fault);
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  // No input is scripted, so the program has to end by itself. The limit of 300 emulated seconds
  // is well above the 44 s or so of the colour flow that /M brings.
  m.set_time_limit(static_cast<Clocks>(300) * pc::PIT_HZ);
  // /M rather than /G, because the intro has to run for a fault in picture E to be noticed.
  EXPECT_EQ(m.run_program(karmu_main, {"/M"}), 2);
  EXPECT_EQ(m.pc().runtime().console_output(), c.message);
  EXPECT_EQ(m.pc().vga().mode(), 3);
  EXPECT_FALSE(std::filesystem::exists(folder / "karmu.til")) << "no statistics after a failed start";
  // The loader's own warning: 1300 Hz.
  bool warned = false;
  // The division drops the fraction: 1193182 / 1300 gives a count of 917, and the match must be
  // exact.
  for (const auto& s : m.pc().speaker().timeline()) warned = warned || (s.connected && s.count == pc::PIT_HZ / 1300);
  EXPECT_TRUE(warned);
}

// Six pictures with three faults each make 18 cases. For 'E' the name becomes KARMU_E.PCX and the
// first message "File KARMU_E.PCX not found!".
std::vector<FailureCase> failure_cases() {
  std::vector<FailureCase> cases;
  for (char letter : {'E', 'B', 'F', 'D', 'C', 'A'}) {
    const std::string name = std::string("KARMU_") + letter + ".PCX";
    cases.push_back({letter, testpic::Fault::MISSING, "File " + name + " not found!\n"});
    cases.push_back({letter, testpic::Fault::BAD_LATER_BYTES, name + " is corrupted!\n"});
    cases.push_back({letter, testpic::Fault::BAD_FIRST_BYTES, ""});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pictures, StartUpFailures, ::testing::ValuesIn(failure_cases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           const char* f = info.param.fault == testpic::Fault::MISSING           ? "Missing"
                                           : info.param.fault == testpic::Fault::BAD_LATER_BYTES ? "Corrupted"
                                                                                                 : "BadStart";
                           // Test names must be unique, hence letter plus fault, as in "EMissing".
                           // The letter is made a string first, since adding a char to a char
                           // pointer would only move the pointer.
                           return std::string(1, info.param.letter) + f;
                         });

// The counterpart of the missing-E case above, which ends with status 2 under /M.
TEST(StartUp, GameModeNeedsNoIntroPicture) {
  TestFolder folder;
  testpic::write_test_files(folder.path(), 'E', testpic::Fault::MISSING);
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(m.run_program(karmu_main, {"/G"}), 0);
  EXPECT_EQ(m.pc().runtime().console_output(), report(0, 0, 0, 0, 0, 0) + CLOSING_LINE);
}

// Status 1 sets this failure apart from picture and memory failures, which end with 2.
TEST(StartUp, NoMouseDriverEndsWithStatusOne) {
  TestFolder folder;
  testpic::write_test_files(folder.path());
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  m.pc().mouse().set_present(false);
  EXPECT_EQ(m.run_program(karmu_main, {}), 1);
  EXPECT_EQ(m.pc().runtime().console_output(), "Microsoft mousedriver not found!\n");
  EXPECT_EQ(m.pc().vga().mode(), 3);
  EXPECT_EQ(m.pc().heap().allocation_count(), 0u) << "nothing loaded";
}

// Each case uses one of two ways to run out: a small heap, or a single allocation made to fail by
// its number.
struct MemoryCase {
  const char* name;
  size_t budget;      // 0: the default
  uint32_t failing;   // 0: none
};

class StartUpMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(StartUpMemory, OutOfMemoryEndsWithStatusTwo) {
  const MemoryCase& c = GetParam();
  TestFolder folder;
  testpic::write_test_files(folder.path());
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  // Zero must be skipped here, as it stands for the default and not for an empty heap. The failing
  // number needs no such test, because 0 already means none.
  if (c.budget) m.pc().heap().set_budget(c.budget);
  m.pc().heap().fail_allocation(c.failing);
  // The allocation numbers in the cases are counted for a /G run. Another switch, or an allocation
  // added or moved in the start-up, can shift them so that a case fails a different block than its
  // name says.
  EXPECT_EQ(m.run_program(karmu_main, {"/G"}), 2);
  EXPECT_EQ(m.pc().runtime().console_output(), "Out of memory!\n");
  EXPECT_EQ(m.pc().vga().mode(), 3);
}

// With /G: allocation 1 is picture B's read buffer, 2..60 the 59 sheet sprites, 61 picture F's
// read buffer, 62 its copy, 63 picture D's read buffer, 64 the lower panel, 65 picture C's read
// buffer, 66 the reserve block, 69 picture A's read buffer.
INSTANTIATE_TEST_SUITE_P(Cases, StartUpMemory,
                         ::testing::Values(MemoryCase{"HeapTooSmallForAReadBuffer", 65534, 0},
                                           MemoryCase{"FirstReadBuffer", 0, 1}, MemoryCase{"FirstSprite", 0, 2},
                                           MemoryCase{"LastSprite", 0, 60}, MemoryCase{"PictureF", 0, 62},
                                           MemoryCase{"LowerPanel", 0, 64}, MemoryCase{"ReserveBlock", 0, 66},
                                           MemoryCase{"MachinesReadBuffer", 0, 69}),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

}  // namespace
