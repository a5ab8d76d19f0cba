// The spin: where the reels are drawn, how the frames turn and stop them, and the hold-back of
// the last reel. A reference written from the rules replays every run with the same random
// numbers and paints the screen it should leave after every half frame; the real run is sampled
// at the same moments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/machine.h"
#include "game/main.h"
#include "game/spin.h"
#include "game/sprites.h"
#include "gfx/draw.h"
#include "platform/headless_host.h"
#include "support/game_fixtures.h"
#include "support/test_pictures.h"

namespace {

using namespace gametest;

constexpr int16_t FRAME_DELAY = 14;  // speedDelay of these tests: no other wait of a run is 14 ms

// The machine as start-up leaves it: sprites cut from the test sheet, picture A on the screen.
void prepare_machine() {
  ASSERT_EQ(start_with_test_sheet(), 0);
  const std::vector<uint8_t> machine = testpic::picture_pixels('A');
  std::memcpy(pc::video_memory(), machine.data(), machine.size());
  machineState.speedDelay = FRAME_DELAY;
}

// Paints a w x h picture as draw_sprite does: a transparent colour shows what is beneath, rows at
// or below clipRow are left out.
void paint(Screen& s, int x, int y, const std::vector<uint8_t>& px, int w, int h, int transparent, int clipRow) {
  for (int r = 0; r < h && y + r < clipRow; ++r)
    for (int c = 0; c < w; ++c)
      if (transparent < 0 || px[r * w + c] != transparent) s[(y + r) * 320 + x + c] = px[r * w + c];
}

void paint_symbol(Screen& s, int x, int y, int symbol, int transparent) {
  paint(s, x, y, testpic::sheet_sprite_pixels("symbolSprites", symbol), 24, 20, transparent, 200);
}

void paint_reel(Screen& s, int reel, int stop, int yOffset, int rows, int transparent) {
  const int x = 75 + 53 * reel;
  if (rows > 2) paint_symbol(s, x, yOffset + 90, reelStrips[reel][stop - 1], transparent);
  paint_symbol(s, x, yOffset + 110, reelStrips[reel][stop], transparent);
  paint_symbol(s, x, yOffset + 130, reelStrips[reel][stop + 1], transparent);
}

// The reference: run_reels replayed from the rules.
struct Reference {
  int8_t stops[3];
  int frames = 0;
  int holdBacks = 0;       // stop events of reel 2 refused
  int peeksAtTen = 0;      // hold-back draws that looked at a win of exactly 10 (never refused)
  int stopFrame[3] = {0, 0, 0};
  size_t randUsed = 0;
  std::vector<Screen> atDelays;  // the screen during every delay(speedDelay), in order
};

int16_t peek_win(const int8_t stops[3]) {
  int8_t saved[3];
  std::memcpy(saved, machineState.reelStops, 3);
  std::memcpy(machineState.reelStops, stops, 3);
  const int16_t win = evaluate_lines(1);
  std::memcpy(machineState.reelStops, saved, 3);
  return win;
}

Reference replay(const std::vector<int>& tape, Screen screen, const int8_t startStops[3], int divisor) {
  Reference ref;
  std::memcpy(ref.stops, startStops, 3);
  size_t next = 0;
  auto draw = [&]() { return tape.at(next++); };
  int state[3] = {0, 0, 0};
  for (int r = 0; r < 3; ++r) paint_reel(screen, r, ref.stops[r], -1, 3, -1);
  for (int r = 0; r < 3; ++r) paint_reel(screen, r, ref.stops[r], 0, 3, -1);
  while (state[2] != 3) {
    ++ref.frames;
    for (int r = 0; r < 3; ++r) {
      if (state[r] == 0 && --ref.stops[r] < 1) ref.stops[r] = 24;
    }
    for (int r = 0; r < 3; ++r) {
      if (state[r] == 1) {
        paint_reel(screen, r, ref.stops[r], 1, 3, -1);
        state[r] = 2;
      } else if (state[r] == 0) {
        paint_reel(screen, r, ref.stops[r], -10, 2, 255);
      }
    }
    ref.atDelays.push_back(screen);
    for (int r = 0; r < 3; ++r) {
      if (state[r] == 2) state[r] = 3;
    }
    for (int r = 0; r < 3; ++r) paint_reel(screen, r, ref.stops[r], 0, 3, -1);
    if (draw() % 15 == 0) {
      int r = 0;
      while (r < 3 && state[r] != 0) ++r;
      if (r < 3) {
        bool held = false;
        if (r == 2 && draw() % divisor == 0) {
          const int16_t win = peek_win(ref.stops);
          if (win == 10) ++ref.peeksAtTen;
          held = win > 10;
        }
        if (held) {
          ++ref.holdBacks;
        } else {
          state[r] = 1;
          ref.stopFrame[r] = ref.frames;
          const int n = draw() % 40 + 190;
          next += 2 * static_cast<size_t>((n + 5) / 6);  // the rattle's pitch and length draws
        }
      }
    }
    ref.atDelays.push_back(screen);
  }
  ref.randUsed = next;
  return ref;
}

struct RunSetup {
  unsigned seed;
  int8_t stops[3];
  int8_t bets[5];
};

void apply(const RunSetup& setup) {
  std::memcpy(machineState.reelStops, setup.stops, 3);
  std::memcpy(machineState.lineBets, setup.bets, 5);
}

// Runs run_reels on a fresh machine, first to learn when its frame delays fall, then again with
// the screen sampled inside each of them. Returns the samples; `after` gets the state at the end.
struct RealRun {
  std::vector<Screen> atDelays;
  int8_t stops[3];
  int nextRand;
  Screen finalScreen;
};

RealRun run_real(const RunSetup& setup) {
  std::vector<pc::Clocks> delayTimes;
  {
    pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
    prepare_machine();
    apply(setup);
    rand_tape(setup.seed, 4000);
    m.pc().trace().set_enabled(true);
    run_reels();
    for (const pc::TraceEntry& e : m.pc().trace().entries())
      if (e.kind == pc::TraceEntry::DELAY && e.a == FRAME_DELAY) delayTimes.push_back(e.time);
  }
  RealRun out;
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  prepare_machine();
  apply(setup);
  rand_tape(setup.seed, 4000);
  for (pc::Clocks t : delayTimes) m.at(t + 1, [&out](pc::HeadlessHost& hm) { out.atDelays.push_back(screen_of(hm)); });
  run_reels();
  std::memcpy(out.stops, machineState.reelStops, 3);
  out.nextRand = pc::rand();
  out.finalScreen = screen_of(m);
  return out;
}

Reference run_reference(const RunSetup& setup, int divisor = 8) {
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  prepare_machine();
  apply(setup);
  const std::vector<int> tape = rand_tape(setup.seed, 4000);
  return replay(tape, screen_of(m), setup.stops, divisor);
}

void expect_run_matches_reference(const RunSetup& setup) {
  const Reference ref = run_reference(setup);
  const RealRun real = run_real(setup);
  std::vector<int> tape;
  {
    pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
    tape = rand_tape(setup.seed, 4000);
  }
  EXPECT_EQ(real.stops[0], ref.stops[0]);
  EXPECT_EQ(real.stops[1], ref.stops[1]);
  EXPECT_EQ(real.stops[2], ref.stops[2]);
  EXPECT_EQ(real.nextRand, tape[ref.randUsed]) << "the run used another number of random values";
  ASSERT_EQ(real.atDelays.size(), ref.atDelays.size()) << "two delays per frame, " << ref.frames << " frames";
  for (size_t k = 0; k < ref.atDelays.size(); ++k) {
    ASSERT_TRUE(real.atDelays[k] == ref.atDelays[k]) << "screen differs in the delay " << k << " (frame "
                                                     << k / 2 + 1 << ", half " << k % 2 + 1 << ")";
  }
  EXPECT_TRUE(real.finalScreen == ref.atDelays.back());
}

// Stop frames of the reference: reels stop in the order 0, 1, 2; reel r + 1 is told to stop at
// the earliest in the frame after reel r was told (the frame in which reel r settles).
void expect_stop_order(const Reference& ref) {
  EXPECT_GT(ref.stopFrame[0], 0);
  EXPECT_GT(ref.stopFrame[1], ref.stopFrame[0]);
  EXPECT_GT(ref.stopFrame[2], ref.stopFrame[1]);
  EXPECT_EQ(ref.frames, ref.stopFrame[2] + 1) << "the run ends with the frame in which reel 2 settles";
}


class SpinTest : public ::testing::Test {
 protected:
  void SetUp() override { prepare_machine(); }
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
};

struct DrawCase {
  int16_t reel, stop, yOffset, rows, transparent;
};

class DrawReelTest : public SpinTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawReelTest, DrawsTheSymbolsOfTheStopAtTheReelsColumn) {
  const DrawCase c = GetParam();
  Screen expected = screen_of(m);
  paint_reel(expected, c.reel, c.stop, c.yOffset, c.rows, c.transparent);
  draw_reel(c.reel, c.stop, c.yOffset, c.rows, c.transparent);
  EXPECT_TRUE(screen_of(m) == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DrawReelTest,
    ::testing::Values(DrawCase{0, 1, 0, 3, 255},    // start-up: strip index 0 (= 24) above stop 1
                      DrawCase{1, 24, 0, 3, 255},   // index 25 (= 1) below stop 24
                      DrawCase{2, 12, -1, 3, -1},   // the jolt
                      DrawCase{0, 7, 1, 3, -1},     // settling
                      DrawCase{1, 5, -10, 2, 255},  // half step: no top row, 255 see-through
                      DrawCase{2, 24, 0, 3, -1}));

TEST_F(SpinTest, ReelColumnsAndRowsAreWhereTheMachineShowsThem) {
  draw_reel(1, 3, 0, 3, -1);
  const std::vector<uint8_t> top = testpic::sheet_sprite_pixels("symbolSprites", reelStrips[1][2]);
  const std::vector<uint8_t> bottom = testpic::sheet_sprite_pixels("symbolSprites", reelStrips[1][4]);
  EXPECT_EQ(m.pc().vga().memory()[90 * 320 + 128], top[0]);
  EXPECT_EQ(m.pc().vga().memory()[149 * 320 + 128 + 22], bottom[19 * 24 + 22]);
  // The symbol's see-through corner is drawn like any pixel when no colour is transparent.
  EXPECT_EQ(m.pc().vga().memory()[149 * 320 + 128 + 23], 255);
  EXPECT_EQ(m.pc().vga().memory()[150 * 320 + 128], testpic::picture_pixels('A')[150 * 320 + 128]);
  EXPECT_EQ(m.pc().vga().memory()[90 * 320 + 127], testpic::picture_pixels('A')[90 * 320 + 127]);
}

TEST_F(SpinTest, SpinWithNoLineBetOnlyClicks) {
  machineState.reelStops[0] = 3, machineState.reelStops[1] = 9, machineState.reelStops[2] = 17;
  pc::srand(77);
  const uint32_t seed = m.pc().runtime().rand_state();
  const Screen before = screen_of(m);
  const pc::Clocks start = m.now();
  spin();
  EXPECT_EQ(machineState.reelStops[0], 3);
  EXPECT_EQ(machineState.reelStops[1], 9);
  EXPECT_EQ(machineState.reelStops[2], 17);
  EXPECT_TRUE(screen_of(m) == before);
  EXPECT_EQ(m.pc().runtime().rand_state(), seed);
  // One tone of 300 Hz for speedDelay / 2 + 5 = 12 ms.
  const auto& timeline = m.pc().speaker().timeline();
  std::vector<pc::SpeakerState> sounding;
  for (const auto& s : timeline)
    if (s.time >= start && s.connected && s.gate) sounding.push_back(s);
  ASSERT_EQ(sounding.size(), 1u);
  EXPECT_EQ(sounding[0].count, pc::PIT_HZ / 300);
  EXPECT_FALSE(timeline.back().connected);
  EXPECT_NEAR(pc::ms_from_clocks(timeline.back().time - sounding[0].time), 12.0, 0.1);
}

TEST_F(SpinTest, SpinWithABetTurnsTheReelsAndEndsOnAFiveTickMark) {
  machineState.lineBets[3] = 1;
  pc::srand(5);
  m.pc().trace().set_enabled(true);
  spin();
  int hides = 0, shows = 0;
  for (const pc::TraceEntry& e : m.pc().trace().entries()) {
    if (e.kind == pc::TraceEntry::INT_CALL && e.a == pc::INT_MOUSE && e.b == 2) ++hides;
    if (e.kind == pc::TraceEntry::INT_CALL && e.a == pc::INT_MOUSE && e.b == 1) ++shows;
  }
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(m.pc().runtime().bios_ticks() % 5, 0u);
  EXPECT_EQ(reelRunState[0], REEL_STOPPED);
  EXPECT_EQ(reelRunState[1], REEL_STOPPED);
  EXPECT_EQ(reelRunState[2], REEL_STOPPED);
}

class RunReelsTest : public ::testing::TestWithParam<RunSetup> {};

TEST_P(RunReelsTest, EveryHalfFrameShowsWhatTheRulesDraw) {
  const RunSetup setup = GetParam();
  const Reference ref = run_reference(setup);
  expect_stop_order(ref);
  expect_run_matches_reference(setup);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RunReelsTest,
                         ::testing::Values(RunSetup{1, {1, 1, 1}, {1, -1, -1, -1, -1}},
                                           RunSetup{2, {24, 12, 2}, {-1, -1, -1, -1, 1}},
                                           RunSetup{1234, {5, 17, 23}, {1, 1, 1, 1, 1}},
                                           RunSetup{40000, {2, 2, 2}, {-1, 1, -1, 1, -1}}));

// The jolt: every reel one pixel high until the next 4-tick boundary, then in place until the next
// 3-tick boundary; only then the first frame begins.
TEST(RunReels, JoltLiftsTheReelsForFourTicksThenRestsThemForThree) {
  struct Case {
    int startTick, liftedUntil, restUntil;
  };
  const Case cases[] = {{0, 4, 6}, {3, 4, 6}, {5, 8, 9}, {7, 8, 9}};
  constexpr pc::Clocks TICK = 65536;
  for (const Case& c : cases) {
    SCOPED_TRACE("start tick " + std::to_string(c.startTick));
    pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
    prepare_machine();
    apply(RunSetup{7, {5, 17, 23}, {1, -1, -1, -1, -1}});
    if (c.startTick > 0) m.pc().advance_to(static_cast<pc::Clocks>(c.startTick) * TICK + 10);
    ASSERT_EQ(static_cast<int>(m.pc().runtime().bios_ticks()), c.startTick);
    Screen lifted = screen_of(m);
    for (int r = 0; r < 3; ++r) paint_reel(lifted, r, machineState.reelStops[r], -1, 3, -1);
    Screen rest = lifted;
    for (int r = 0; r < 3; ++r) paint_reel(rest, r, machineState.reelStops[r], 0, 3, -1);
    ASSERT_FALSE(lifted == rest);

    std::vector<Screen> seen;
    for (int k = c.startTick; k < c.restUntil; ++k)
      m.at(static_cast<pc::Clocks>(k) * TICK + TICK / 2, [&seen](pc::HeadlessHost& hm) { seen.push_back(screen_of(hm)); });
    m.pc().trace().set_enabled(true);
    pc::srand(7);
    run_reels();

    ASSERT_EQ(seen.size(), static_cast<size_t>(c.restUntil - c.startTick));
    for (int k = c.startTick; k < c.restUntil; ++k) {
      EXPECT_TRUE(seen[k - c.startTick] == (k < c.liftedUntil ? lifted : rest)) << "tick " << k;
    }
    // The first frame's first delay follows the rest at once.
    pc::Clocks firstFrameDelay = 0;
    for (const pc::TraceEntry& e : m.pc().trace().entries()) {
      if (e.kind == pc::TraceEntry::DELAY && e.a == FRAME_DELAY) {
        firstFrameDelay = e.time;
        break;
      }
    }
    EXPECT_GE(firstFrameDelay, static_cast<pc::Clocks>(c.restUntil) * TICK);
    EXPECT_LT(firstFrameDelay, static_cast<pc::Clocks>(c.restUntil) * TICK + TICK / 8);
  }
}

TEST(RunReels, ReelAtStopOneTurnsToTwentyFourThenTwentyThree) {
  // A seed whose first two frames have no stop event.
  unsigned seed = 0;
  std::vector<int> tape;
  for (seed = 1;; ++seed) {
    pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
    tape = rand_tape(seed, 2);
    if (tape[0] % 15 != 0 && tape[1] % 15 != 0) break;
  }
  const RunSetup setup{seed, {1, 1, 1}, {1, -1, -1, -1, -1}};
  const RealRun real = run_real(setup);
  ASSERT_GE(real.atDelays.size(), 4u);
  // In the second half of the first frame every reel shows stop 24 in place, in the second frame
  // stop 23.
  for (int frame = 0; frame < 2; ++frame) {
    pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
    prepare_machine();
    Screen expected = real.atDelays[2 * frame + 1];
    for (int r = 0; r < 3; ++r) paint_reel(expected, r, 24 - frame, 0, 3, -1);
    EXPECT_TRUE(real.atDelays[2 * frame + 1] == expected) << "frame " << frame + 1;
  }
}

// Seeds whose run of reel 2 meets the hold-back draw with a given peek.
RunSetup find_setup(bool wantHoldBack, bool wantPeekAtTen) {
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  prepare_machine();
  const Screen base = screen_of(m);
  for (unsigned seed = 1; seed < 20000; ++seed) {
    RunSetup setup{seed,
                   {static_cast<int8_t>(seed % 24 + 1), static_cast<int8_t>(seed / 24 % 24 + 1),
                    static_cast<int8_t>(seed / 7 % 24 + 1)},
                   {1, 1, 1, 1, 1}};
    apply(setup);
    const Reference ref = replay(rand_tape(seed, 4000), base, setup.stops, 8);
    if (wantHoldBack && ref.holdBacks > 0) return setup;
    if (wantPeekAtTen && ref.peeksAtTen > 0 && ref.holdBacks == 0) return setup;
  }
  ADD_FAILURE() << "no seed found";
  return RunSetup{1, {1, 1, 1}, {1, 1, 1, 1, 1}};
}

TEST(RunReels, LastReelIsHeldBackWhenItsPeekPaysMoreThanTen) {
  const RunSetup setup = find_setup(true, false);
  const Reference ref = run_reference(setup);
  ASSERT_GT(ref.holdBacks, 0);
  // Without the hold-back rule the same numbers would stop the reels elsewhere or at another
  // moment; the real run follows the rule.
  Reference without;
  {
    pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
    prepare_machine();
    apply(setup);
    const std::vector<int> tape = rand_tape(setup.seed, 4000);
    without = replay(tape, screen_of(m), setup.stops, 32767 + 1);
  }
  EXPECT_NE(without.frames, ref.frames);
  expect_run_matches_reference(setup);
  // The held-back reel 2 never stops where the bet lines would pay more than 10 in the frame of
  // the refused event, and still ends stopped.
  expect_stop_order(ref);
}

TEST(RunReels, PeekOfExactlyTenIsNeverHeldBack) {
  const RunSetup setup = find_setup(false, true);
  const Reference ref = run_reference(setup);
  ASSERT_GT(ref.peeksAtTen, 0);
  EXPECT_EQ(ref.holdBacks, 0);
  expect_run_matches_reference(setup);
}

TEST(RunReels, HoldBackUsesTheMachinesDivisor) {
  // With holdBackDivisor 1 every stop event of reel 2 is judged; a run that would hold back under
  // 1 but not under 8 shows that the divisor is the machine's.
  for (unsigned seed = 1; seed < 5000; ++seed) {
    RunSetup setup{seed, {static_cast<int8_t>(seed % 24 + 1), 13, static_cast<int8_t>(seed / 24 % 24 + 1)},
                   {1, 1, 1, 1, 1}};
    Reference one, eight;
    {
      pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
      prepare_machine();
      apply(setup);
      const std::vector<int> tape = rand_tape(setup.seed, 4000);
      one = replay(tape, screen_of(m), setup.stops, 1);
      eight = replay(tape, screen_of(m), setup.stops, 8);
    }
    if (one.holdBacks == 0 || one.frames == eight.frames) continue;
    pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
    prepare_machine();
    apply(setup);
    machineState.holdBackDivisor = 1;
    rand_tape(setup.seed, 1);
    run_reels();
    EXPECT_EQ(machineState.reelStops[0], one.stops[0]);
    EXPECT_EQ(machineState.reelStops[1], one.stops[1]);
    EXPECT_EQ(machineState.reelStops[2], one.stops[2]);
    return;
  }
  FAIL() << "no seed found";
}

TEST(RunReels, StopsAlwaysEndInRangeAndReelsInPlace) {
  for (unsigned seed = 100; seed < 140; ++seed) {
    pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
    prepare_machine();
    const RunSetup setup{seed, {static_cast<int8_t>(seed % 24 + 1), 24, 1}, {1, 1, 1, 1, 1}};
    apply(setup);
    pc::srand(seed);
    run_reels();
    Screen expected = screen_of(m);
    for (int r = 0; r < 3; ++r) {
      ASSERT_GE(machineState.reelStops[r], 1);
      ASSERT_LE(machineState.reelStops[r], 24);
      paint_reel(expected, r, machineState.reelStops[r], 0, 3, -1);
    }
    EXPECT_TRUE(screen_of(m) == expected) << "seed " << seed;
  }
}

}  // namespace
