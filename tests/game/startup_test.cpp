// Start-up on its own: the machine it leaves on the screen, the intro in each mode (music or
// colour flow, chosen by the speed of the fade), the page buffers, the calibration.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "game/machine.h"
#include "game/main.h"
#include "game/sprites.h"
#include "game/startup.h"
#include "platform/headless_host.h"
#include "sound/music.h"
#include "support/test_folder.h"
#include "support/test_pictures.h"

namespace {

using Screen = std::vector<uint8_t>;

// What the entry below leaves for the test (the run's blocks are gone when it returns).
uint8_t gIntroMode = 0;
struct AfterStartUp {
  bool returned = false;
  bool pictureCHeld = false;
  bool screenSave2Held = false;
  bool screenSaveHeld = false;
  bool chunkBuffersHeld = false;
  size_t heapBlocks = 0;
  size_t heapUsed = 0;
  int keysLeft = 0;
  pc::Clocks endTime = 0;
  int mouseHideCounter = 0;
} gAfter;

int start_up_only(int, char**) {
  reset_program_state();
  machineState.introMode = gIntroMode;
  start_up();
  pc::VirtualPc& pc = pc::VirtualPc::current();
  gAfter.returned = true;
  gAfter.pictureCHeld = pictureC != nullptr;
  gAfter.screenSave2Held = screenSave2 != nullptr;
  gAfter.screenSaveHeld = screenSave != nullptr;
  gAfter.chunkBuffersHeld = std::any_of(std::begin(chunkBuffers), std::end(chunkBuffers), [](uint8_t* b) { return b; });
  gAfter.heapBlocks = pc.heap().blocks();
  gAfter.heapUsed = pc.heap().used();
  gAfter.keysLeft = pc::kbhit();
  gAfter.endTime = pc.now();
  gAfter.mouseHideCounter = pc.mouse().hide_counter();
  return 0;
}

struct StartRun {
  int status;
  Screen screen;
  std::array<uint8_t, 768> dac{};
  std::vector<pc::TraceEntry> trace;
};

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testpic::write_test_files(folder.path());
    m.pc().files().set_working_folder(folder.path());
    m.set_time_limit(static_cast<pc::Clocks>(300) * pc::PIT_HZ);
    gAfter = AfterStartUp{};
  }

  StartRun run(uint8_t introMode) {
    gIntroMode = introMode;
    m.pc().trace().set_enabled(true);
    StartRun r;
    r.status = m.run_program(start_up_only, {});
    r.screen.assign(m.pc().vga().memory(), m.pc().vga().memory() + 64000);
    r.dac = m.pc().vga().dac();
    r.trace = m.pc().trace().entries();
    return r;
  }

  // Port writes of one value, e.g. the timer set-up of the music (43h <- 36h).
  static int port_writes(const StartRun& r, uint16_t port, uint8_t value) {
    int n = 0;
    for (const pc::TraceEntry& e : r.trace) n += e.kind == pc::TraceEntry::PORT_OUT && e.a == port && e.b == value;
    return n;
  }
  // cycle_colors calls: each writes index 223 with no pause after its red (fades pause there).
  static int colour_steps(const StartRun& r) { return static_cast<int>(colour_step_times(r).size()); }
  static std::vector<pc::Clocks> colour_step_times(const StartRun& r) {
    std::vector<pc::Clocks> times;
    for (size_t i = 0; i + 1 < r.trace.size(); ++i) {
      const pc::TraceEntry& e = r.trace[i];
      if (e.kind != pc::TraceEntry::PORT_OUT || e.a != pc::PORT_DAC_WRITE_INDEX || e.b != 223) continue;
      // The pause after the index, then red, green, blue without pauses.
      size_t k = i + 1;
      if (k < r.trace.size() && r.trace[k].kind == pc::TraceEntry::DELAY) ++k;
      int rgb = 0;
      while (k < r.trace.size() && r.trace[k].kind == pc::TraceEntry::PORT_OUT && r.trace[k].a == pc::PORT_DAC_DATA) ++rgb, ++k;
      if (rgb == 3) times.push_back(e.time);
    }
    return times;
  }

  TestFolder folder;
  pc::HeadlessHost m;
};

void paint(Screen& s, int x, int y, const std::vector<uint8_t>& px, int w, int h, int transparent) {
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (transparent < 0 || px[r * w + c] != transparent) s[(y + r) * 320 + x + c] = px[r * w + c];
}

std::vector<int> rand_tape(unsigned seed, size_t n) {
  pc::HeadlessHost scratch;
  pc::srand(seed);
  std::vector<int> tape(n);
  for (auto& v : tape) v = pc::rand();
  return tape;
}

TEST_F(StartUpTest, LeavesTheMachineWithReelsAndCountersOnTheScreen) {
  m.pc().runtime().set_start_time(0x12345678);
  const StartRun r = run(2);
  ASSERT_EQ(r.status, 0);
  ASSERT_TRUE(gAfter.returned);
  EXPECT_EQ(m.pc().vga().mode(), 0x13);
  // The stops are the first three numbers after srand(low 16 bits of the time).
  const std::vector<int> tape = rand_tape(0x5678, 3);
  Screen expected = testpic::picture_pixels('A');
  for (int reel = 0; reel < 3; ++reel) {
    const int stop = tape[reel] % 24 + 1;
    EXPECT_EQ(machineState.reelStops[reel], stop);
    for (int row = 0; row < 3; ++row) {
      const int symbol = reelStrips[reel][stop - 1 + row];
      paint(expected, 75 + 53 * reel, 90 + 20 * row, testpic::sheet_sprite_pixels("symbolSprites", symbol), 24, 20,
            255);
    }
  }
  for (int row = 0; row < 3; ++row) {
    paint(expected, 265, 85 + 31 * row, testpic::sheet_sprite_pixels("digitSprites", 10), 10, 14, -1);
    paint(expected, 278, 85 + 31 * row, testpic::sheet_sprite_pixels("digitSprites", 10), 10, 14, -1);
    paint(expected, 291, 85 + 31 * row, testpic::sheet_sprite_pixels("digitSprites", 0), 10, 14, -1);
  }
  EXPECT_TRUE(r.screen == expected);
  for (int i = 0; i < 64000; ++i)
    if (r.screen[i] != expected[i]) {
      ADD_FAILURE() << "first difference at " << i % 320 << "," << i / 320 << ": " << int(r.screen[i]) << " vs " << int(expected[i]);
      break;
    }
  // Faded in to picture A's palette; the pointer reset and hidden.
  EXPECT_TRUE(r.dac == testpic::palette6('A'));
  EXPECT_EQ(gAfter.mouseHideCounter, -1);
  EXPECT_FALSE(m.pc().mouse().pointer_visible());
  // Pages on; the reserve block released; no sample buffer held.
  EXPECT_EQ(machineState.pagesEnabled, 1);
  EXPECT_TRUE(gAfter.pictureCHeld);
  EXPECT_TRUE(gAfter.screenSave2Held);
  EXPECT_FALSE(gAfter.screenSaveHeld);
  EXPECT_FALSE(gAfter.chunkBuffersHeld);
  // 59 sprites, the lower panel, picture F, picture C and the page-C save block.
  EXPECT_EQ(gAfter.heapBlocks, 59u + 4u);
}

TEST_F(StartUpTest, CalibrationGivesAnEvenDelayThatShrinksOnSlowerMachines) {
  int previous = 100;
  for (pc::Clocks cost : {0, 2, 6, 12, 40}) {
    m.pc().scheduler().set_call_cost(cost);
    ASSERT_EQ(run(2).status, 0);
    const int d = machineState.speedDelay;
    EXPECT_EQ(d % 2, 0) << "call cost " << cost;
    EXPECT_GE(d, 0);
    EXPECT_LE(d, 50);
    EXPECT_LE(d, previous);
    previous = d;
  }
  EXPECT_EQ(previous, 0) << "a machine this slow gets no delays";
  m.pc().scheduler().set_call_cost(2);
  run(2);
  EXPECT_GT(machineState.speedDelay, 0);
}

// The pictures are read in the order E, B, F, D, C, A: with the first k of them there and the
// rest missing, start-up ends at the (k + 1)th.
TEST_F(StartUpTest, PicturesAreReadInTheirOrder) {
  const char order[] = {'E', 'B', 'F', 'D', 'C', 'A'};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    testpic::write_test_files(folder.path());
    for (int later = k; later < 6; ++later) testpic::write_picture(folder.path(), order[later], testpic::Fault::MISSING);
    EXPECT_EQ(run(1).status, 2);
    EXPECT_EQ(m.pc().runtime().console_output(), "File " + testpic::pcx_file_name(order[k]) + " not found!\n");
  }
}

TEST_F(StartUpTest, GameModeReadsNoIntroPicture) {
  testpic::write_picture(folder.path(), 'E', testpic::Fault::MISSING);
  const StartRun r = run(2);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(port_writes(r, pc::PORT_PIT_MODE, pc::pit_command(0, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE)), 0);
  EXPECT_EQ(colour_steps(r), 0);
}

TEST_F(StartUpTest, FastMachinePlaysTheMusic) {
  const StartRun r = run(0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(machineState.introMode, 0);
  EXPECT_EQ(port_writes(r, pc::PORT_PIT_MODE, pc::pit_command(0, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE)), 1) << "the timer was set up for the music once";
  EXPECT_EQ(port_writes(r, pc::PORT_PIC_MASK, pc::pic_mask_all_but(pc::IRQ_TIMER)), 1);
  EXPECT_FALSE(gAfter.chunkBuffersHeld);
  // The colour flow runs only inside the music's wait, never as the 800-pass cycling.
  EXPECT_LT(pc::ms_from_clocks(gAfter.endTime), 15000.0);
}

TEST_F(StartUpTest, WithoutMusicTheColoursFlowForEightHundredTicks) {
  const StartRun r = run(1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(port_writes(r, pc::PORT_PIT_MODE, pc::pit_command(0, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE)), 0);
  EXPECT_EQ(colour_steps(r), 1600);
  EXPECT_GE(pc::ms_from_clocks(gAfter.endTime), 800 * 54.9);
  // The music is not even tried: the intro's one block more than no intro is picture E's read
  // buffer, no sample buffer is asked for.
  const uint32_t withIntro = m.pc().heap().allocation_count();
  ASSERT_EQ(run(2).status, 0);
  EXPECT_EQ(withIntro, m.pc().heap().allocation_count() + 1);
}

TEST_F(StartUpTest, SlowMachineGetsTheColourFlowInsteadOfMusic) {
  m.pc().scheduler().set_call_cost(20);
  const StartRun r = run(0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(port_writes(r, pc::PORT_PIT_MODE, pc::pit_command(0, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE)), 0);
  EXPECT_EQ(colour_steps(r), 1600);
}

TEST_F(StartUpTest, MissingSampleFileGivesTheColourFlowWithoutError) {
  std::filesystem::remove(folder / "karmu.wav");
  const StartRun r = run(0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(machineState.introMode, 1);
  EXPECT_EQ(port_writes(r, pc::PORT_PIT_MODE, pc::pit_command(0, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE)), 0);
  EXPECT_EQ(colour_steps(r), 1600);
  EXPECT_EQ(m.pc().runtime().console_output(), "");
  EXPECT_FALSE(gAfter.chunkBuffersHeld);
}

TEST_F(StartUpTest, NotOneSampleBufferGivesTheColourFlow) {
  // Allocation 1 is the read buffer of picture E; allocation 2 the first sample buffer.
  m.pc().heap().fail_allocation(2);
  const StartRun r = run(0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(machineState.introMode, 1);
  EXPECT_EQ(port_writes(r, pc::PORT_PIT_MODE, pc::pit_command(0, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE)), 0);
  EXPECT_EQ(colour_steps(r), 1600);
}

TEST_F(StartUpTest, SomeSampleBuffersAreEnoughForShortMusic) {
  m.pc().heap().fail_allocation(4);  // two buffers obtained
  const StartRun r = run(0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(machineState.introMode, 0);
  EXPECT_EQ(chunkCount, 1);
  EXPECT_EQ(port_writes(r, pc::PORT_PIT_MODE, pc::pit_command(0, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE)), 1);
}

TEST_F(StartUpTest, EscEndsTheColourFlowAndOtherKeysAreSwallowed) {
  m.key_at(pc::clocks_from_ms(3000), pc::SC_A);
  m.key_at(pc::clocks_from_ms(4000), pc::SC_ESC);
  const StartRun r = run(1);
  EXPECT_EQ(r.status, 0);
  const std::vector<pc::Clocks> steps = colour_step_times(r);
  ASSERT_GT(steps.size(), 0u);
  EXPECT_LT(steps.size(), 200u);
  // The A went by; the flow's last pass is the one that read the Esc, within a tick of it.
  EXPECT_GE(steps.back(), pc::clocks_from_ms(4000) - 65536);
  EXPECT_LT(steps.back(), pc::clocks_from_ms(4000) + 2 * 65536);
  EXPECT_LT(pc::ms_from_clocks(gAfter.endTime), 10000.0);
  EXPECT_EQ(gAfter.keysLeft, 0);
}

TEST_F(StartUpTest, KeysPressedDuringStartUpAreDiscarded) {
  m.key_at(pc::clocks_from_ms(300), pc::SC_A);
  m.key_at(pc::clocks_from_ms(600), pc::SC_ESC);
  m.key_at(pc::clocks_from_ms(900), pc::SC_SPACE);
  EXPECT_EQ(run(2).status, 0);
  EXPECT_EQ(gAfter.keysLeft, 0);
  EXPECT_EQ(m.pc().keyboard().buffered(), 0u);
}

// The page buffers: allocation numbers counted back from the end of start-up. After the page-C
// save block come picture A's read buffer and the 9 reel and 9 counter draws.
TEST_F(StartUpTest, PagesAreOffWhenTheirBuffersCannotBeHad) {
  ASSERT_EQ(run(2).status, 0);
  const uint32_t total = m.pc().heap().allocation_count();
  const uint32_t screenSave2Number = total - 19;

  m.pc().heap().fail_allocation(screenSave2Number);
  ASSERT_EQ(run(2).status, 0);
  EXPECT_EQ(machineState.pagesEnabled, 0);
  EXPECT_TRUE(gAfter.pictureCHeld) << "picture C's block stays, unused";
  EXPECT_FALSE(gAfter.screenSave2Held);

  m.pc().heap().fail_allocation(screenSave2Number - 1);
  ASSERT_EQ(run(2).status, 0);
  EXPECT_EQ(machineState.pagesEnabled, 0);
  EXPECT_FALSE(gAfter.pictureCHeld);
  EXPECT_FALSE(gAfter.screenSave2Held) << "not asked for without picture C";
  EXPECT_EQ(m.pc().heap().allocation_count(), total - 1);

  m.pc().heap().fail_allocation(screenSave2Number - 2);
  EXPECT_EQ(run(2).status, 2);
  EXPECT_EQ(m.pc().runtime().console_output(), "Out of memory!\n");
  EXPECT_EQ(m.pc().vga().mode(), 3);
}

TEST_F(StartUpTest, ReserveBlockIsHeldUntilTheMachineIsDrawn) {
  // The reserve block is still held while picture A is read, so the smallest heap that starts the
  // game holds what the game keeps, the reserve, and picture A's read buffer at once.
  ASSERT_EQ(run(2).status, 0);
  const size_t kept = gAfter.heapUsed;
  m.pc().heap().set_budget(kept + 64000 + 65535);
  ASSERT_EQ(run(2).status, 0);
  EXPECT_EQ(machineState.pagesEnabled, 1);
  EXPECT_EQ(gAfter.heapUsed, kept);
  m.pc().heap().set_budget(kept + 64000 + 65535 - 1);
  EXPECT_EQ(run(2).status, 2);
  EXPECT_EQ(m.pc().runtime().console_output(), "Out of memory!\n");
}

}  // namespace
