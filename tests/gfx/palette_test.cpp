// Palette effects on the DAC, step by step in virtual time, checked through the traced port accesses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game/machine.h"
#include "gfx/palette.h"
#include "platform/headless_host.h"
#include "platform/pc.h"

namespace {

using pc::TraceEntry;
using Dac = std::array<uint8_t, 768>;

// The traced calls as short words: "w3C8:05" port write, "r3C9" port read, "p" pause (delay 0),
// "d10" a delay, "int10:1012/0/256" a BIOS call with AX/BX/CX.
std::vector<std::string> words(const std::vector<TraceEntry>& trace) {
  std::vector<std::string> out;
  char buf[40];
  for (const auto& e : trace) {
    switch (e.kind) {
      case TraceEntry::PORT_OUT: std::snprintf(buf, sizeof buf, "w%X:%02X", e.a, e.b); break;
      // Only the port of a read is kept, not the value, so a matching "r3C9" proves the order of
      // the reads and nothing about the data; tests compare the data separately.
      case TraceEntry::PORT_IN: std::snprintf(buf, sizeof buf, "r%X", e.a); break;
      case TraceEntry::DELAY:
        if (e.a == 0) std::snprintf(buf, sizeof buf, "p");
        else std::snprintf(buf, sizeof buf, "d%u", e.a);
        break;
      case TraceEntry::INT_CALL: std::snprintf(buf, sizeof buf, "int%X:%X/%u/%u", e.a, e.b, e.c, e.d); break;
      // An unexpected kind of entry still becomes a word, so it breaks the comparison with the
      // wanted list instead of vanishing from it.
      default: std::snprintf(buf, sizeof buf, "other%d:%X", e.kind, e.a); break;
    }
    out.emplace_back(buf);
  }
  return out;
}

std::string hex2(int v) {
  // The mask keeps just the low byte, as the port trace is expected to show it: -1 becomes "FF"
  // and 0x107 becomes "07".
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

// The sequence that writes one entry with pauses between all port accesses.
void add_write(std::vector<std::string>& seq, int i, int r, int g, int b) {
  // Seven words per entry. The pauses stand between the accesses only, so the third component is
  // followed directly by the index write of the next entry.
  seq.insert(seq.end(), {"w3C8:" + hex2(i), "p", "w3C9:" + hex2(r), "p", "w3C9:" + hex2(g), "p", "w3C9:" + hex2(b)});
}
// The counterpart of add_write for reading: the index goes to port 3C7h instead of 3C8h, then
// three reads fetch red, green and blue.
void add_read(std::vector<std::string>& seq, int i) {
  seq.insert(seq.end(), {"w3C7:" + hex2(i), "p", "r3C9", "p", "r3C9", "p", "r3C9"});
}

// Replays the traced DAC writes from `start` and returns the DAC as it was at each delay of
// `ms` (> 0) milliseconds.
std::vector<Dac> dac_at_delays(const std::vector<TraceEntry>& trace, Dac dac, uint16_t ms) {
  std::vector<Dac> out;
  // These mirror the DAC's own write state: the entry being written and which of its components (0
  // red, 1 green, 2 blue) comes next.
  int index = 0, phase = 0;
  for (const auto& e : trace) {
    if (e.kind == TraceEntry::INT_CALL && e.a == pc::INT_VIDEO && e.b == pc::VIDEO_SET_DAC_BLOCK) {
      for (int k = 0; k < e.d; ++k) {
        for (int c = 0; c < 3; ++c) dac[((e.c + k) & 255) * 3 + c] = 0;  // the fade's table is all zeros
      }
    } else if (e.kind == TraceEntry::PORT_OUT && e.a == pc::PORT_DAC_WRITE_INDEX) {
      // Writing the index also restarts at red, so a half-written entry before it does not shift
      // the components that follow.
      index = e.b, phase = 0;
    } else if (e.kind == TraceEntry::PORT_OUT && e.a == pc::PORT_DAC_DATA) {
      // The DAC holds 6 bits per component, so a traced byte above 63 is replayed without its
      // upper bits and would then differ from the raw words of the trace.
      dac[index * 3 + phase] = e.b & 63;
      // After the third component the index moves on by itself, and from 255 it wraps to 0.
      if (++phase == 3) phase = 0, index = (index + 1) & 255;
    } else if (e.kind == TraceEntry::DELAY && e.a == ms) {
      // The snapshot holds all writes traced before this delay. Pauses are delays of 0 and do not
      // match, so a fade gives one snapshot per step.
      out.push_back(dac);
    }
  }
  return out;
}

// Goes through set_dac_color and so leaves port writes behind; the tests call it before they
// switch the trace on, which keeps the loading out of the compared words.
void load_dac(const Palette& p) {
  for (int i = 0; i < 256; ++i) set_dac_color(p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2], static_cast<int16_t>(i));
}

// A palette whose components cover 0..63, with entry 1 = (0, 63, 10).
Palette test_palette() {
  Palette p;
  for (int i = 0; i < 768; ++i) p.rgb[i] = static_cast<uint8_t>((i * 37 + i / 3) % 64);
  p.rgb[3] = 0, p.rgb[4] = 63, p.rgb[5] = 10;
  return p;
}

// Each test gets its own host and freshly reset globals. The palette, the drifts and the tick
// marks are globals that would otherwise carry over from one test to the next.
class PaletteTest : public ::testing::Test {
 protected:
  pc::HeadlessHost m;
  void SetUp() override {
    reset_machine_state();
    reset_palette_state();
    basePalette = Palette{};
  }
  Dac dac_now() const { return m.pc().vga().dac(); }
};

TEST_F(PaletteTest, ResetGivesTheProgramStartValues) {
  // Every value is first set to something other than its start value, so that the checks below can
  // pass only if the reset really writes it.
  driftR = 9, driftG = 9, driftB = 9, lampTickMark = 5, winLampTickMark = 5;
  std::memset(basePalette.rgb, 33, 768);
  reset_palette_state();
  EXPECT_EQ(std::count(basePalette.rgb, basePalette.rgb + 768, 0), 768);
  EXPECT_EQ(driftR, 3);
  EXPECT_EQ(driftG, 0);
  EXPECT_EQ(driftB, 0);
  EXPECT_EQ(lampTickMark, 0);
  EXPECT_EQ(winLampTickMark, 0);
}

TEST_F(PaletteTest, SetDacColorCutsAtSixtyThreeAndWritesTheLowByte) {
  m.pc().trace().set_enabled(true);
  set_dac_color(70, 10, 64, 5);
  // Entry 5 begins at component 5 * 3 = 15. Both 70 and 64 are cut to 63, while 10 passes
  // unchanged.
  EXPECT_EQ(m.pc().vga().dac()[15], 63);
  EXPECT_EQ(m.pc().vga().dac()[16], 10);
  EXPECT_EQ(m.pc().vga().dac()[17], 63);
  std::vector<std::string> want;
  add_write(want, 5, 63, 10, 63);
  EXPECT_EQ(words(m.pc().trace().entries()), want);

  m.pc().trace().entries().clear();
  set_dac_color(-1, 63, 0, 0x107);  // no lower bound: -1 goes out as FFh; entry 7
  want.clear();
  add_write(want, 7, 0xFF, 63, 0);
  EXPECT_EQ(words(m.pc().trace().entries()), want);
}

TEST_F(PaletteTest, ReadDacReadsEveryEntryWithPauses) {
  const Palette p = test_palette();
  load_dac(p);
  m.pc().trace().set_enabled(true);
  Palette got{};
  read_dac(got);
  EXPECT_EQ(std::memcmp(got.rgb, p.rgb, 768), 0);
  std::vector<std::string> want;
  for (int i = 0; i < 256; ++i) add_read(want, i);
  EXPECT_EQ(words(m.pc().trace().entries()), want);
}

TEST_F(PaletteTest, FadeInRisesOneStepAtATimeToTheTarget) {
  const Palette target = test_palette();
  // A uniformly gray DAC makes sure that the black seen after the BIOS call comes from fade_in and
  // was not there before.
  Palette other;
  for (auto& b : other.rgb) b = 50;
  load_dac(other);
  // A cost per call lets virtual time move on inside fade_in, so the callback set for start + 3
  // can look at the DAC while the fade is still running.
  m.pc().scheduler().set_call_cost(2);
  m.pc().trace().set_enabled(true);
  const pc::Clocks start = m.now();
  // The screen is black right after the BIOS call, before the first entry is written.
  Dac afterBiosCall{};
  bool seen = false;
  m.at(start + 3, [&](pc::HeadlessHost& mm) {
    afterBiosCall = mm.pc().vga().dac();
    seen = true;
  });
  fade_in(target);
  const pc::Clocks took = m.now() - start;

  ASSERT_TRUE(seen);
  EXPECT_EQ(afterBiosCall, Dac{});
  const auto w = words(m.pc().trace().entries());
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w[0], "int10:1012/0/256");

  // 63 steps, each all 256 entries with pauses and then a 10 ms delay; then the target, no delay.
  std::vector<std::string> shape;
  shape.push_back("int10:1012/0/256");
  // The replay can start from black because the first traced call is the BIOS block write, which
  // clears all 256 entries.
  const auto steps = dac_at_delays(m.pc().trace().entries(), Dac{}, 10);
  ASSERT_EQ(steps.size(), 63u);
  for (int s = 0; s < 63; ++s) {
    for (int i = 0; i < 256; ++i) {
      // The wanted bytes are taken from the replay itself, so this comparison proves the order,
      // the pauses and that every step writes all entries. Whether the values are right is checked
      // by the formula further down.
      add_write(shape, i, steps[s][3 * i], steps[s][3 * i + 1], steps[s][3 * i + 2]);
    }
    shape.push_back("d10");
  }
  for (int i = 0; i < 256; ++i) add_write(shape, i, target.rgb[3 * i], target.rgb[3 * i + 1], target.rgb[3 * i + 2]);
  EXPECT_EQ(w, shape);

  // After step k (1..63) every component is max(0, target - 63 + k).
  for (int k = 1; k <= 63; ++k) {
    for (int c = 0; c < 768; ++c) {
      ASSERT_EQ(steps[k - 1][c], std::max(0, target.rgb[c] - 63 + k)) << "step " << k << " component " << c;
    }
  }
  // Entry 1 = (0, 63, 10): red stays 0, green rises from the first step, blue is 0 for 53 steps.
  EXPECT_EQ(steps[0][4], 1);
  // Blue has the target 10: step 53 gives 10 - 63 + 53 = 0 and step 54 gives 1. Step k is stored
  // at steps[k - 1], hence the indices 52 and 53.
  EXPECT_EQ(steps[52][5], 0);
  EXPECT_EQ(steps[53][5], 1);
  EXPECT_EQ(steps[62][5], 10);
  for (const auto& s : steps) EXPECT_EQ(s[3], 0);

  EXPECT_EQ(std::memcmp(m.pc().vga().dac().data(), target.rgb, 768), 0);
  // 63 steps of 10 ms are the lower limit; the cost of the port accesses comes on top.
  EXPECT_GE(took, pc::clocks_from_ms(630));
  // Each step ends with its 10 ms wait: in virtual time the steps lie at least 10 ms apart.
  std::vector<pc::Clocks> stepEnds;
  for (const auto& e : m.pc().trace().entries()) {
    if (e.kind == TraceEntry::DELAY && e.a == 10) stepEnds.push_back(e.time);
  }
  for (size_t k = 1; k < stepEnds.size(); ++k) EXPECT_GE(stepEnds[k] - stepEnds[k - 1], pc::clocks_from_ms(10));
}

TEST_F(PaletteTest, FadeOutLowersEverythingToBlackAndKeepsBasePalette) {
  const Palette start = test_palette();
  load_dac(start);
  Palette base;
  // A pattern different from the loaded DAC, so that a fade_out using basePalette as its work
  // buffer or as its source would be noticed.
  for (int i = 0; i < 768; ++i) base.rgb[i] = static_cast<uint8_t>(i % 61);
  basePalette = base;
  m.pc().trace().set_enabled(true);
  fade_out();

  std::vector<std::string> head;
  // The fade starts from what the DAC holds, so all 256 entries are read before the first write.
  for (int i = 0; i < 256; ++i) add_read(head, i);
  const auto w = words(m.pc().trace().entries());
  ASSERT_GT(w.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(w.begin(), w.begin() + static_cast<long>(head.size())), head);

  Dac startDac;
  std::memcpy(startDac.data(), start.rgb, 768);
  // The replay skips the leading reads, as they leave the colors alone, and therefore begins with
  // the loaded palette.
  const auto steps = dac_at_delays(m.pc().trace().entries(), startDac, 10);
  ASSERT_EQ(steps.size(), 63u);
  std::vector<std::string> shape = head;
  for (int k = 1; k <= 63; ++k) {
    for (int i = 0; i < 256; ++i) {
      add_write(shape, i, steps[k - 1][3 * i], steps[k - 1][3 * i + 1], steps[k - 1][3 * i + 2]);
    }
    shape.push_back("d10");
    // Each step takes 1 off and stops at 0. Even a component of 63 is black at step 63, so unlike
    // fade_in no final write follows the last delay.
    for (int c = 0; c < 768; ++c) ASSERT_EQ(steps[k - 1][c], std::max(0, start.rgb[c] - k)) << k << " " << c;
  }
  EXPECT_EQ(w, shape);
  EXPECT_EQ(m.pc().vga().dac(), Dac{});
  EXPECT_EQ(std::memcmp(basePalette.rgb, base.rgb, 768), 0);
}

// Draws of the generator after `seed`, taken on the same kind of machine.
std::vector<int> draws_after(unsigned seed, int n) {
  pc::srand(seed);
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(pc::rand());
  // Seeding again rewinds the generator, so the code under test will draw exactly the numbers
  // returned here.
  pc::srand(seed);
  return out;
}

// A seed after which none of the next three draws renews a drift.
unsigned quiet_seed() {
  for (unsigned seed = 1;; ++seed) {
    const auto d = draws_after(seed, 3);
    // cycle_colors tests one draw per component, and a multiple of 1000 renews that drift. With
    // three other draws the drifts change only by turning at a bound.
    if (d[0] % 1000 && d[1] % 1000 && d[2] % 1000) return seed;
  }
}

TEST_F(PaletteTest, CycleColorsMovesTheFlowDownAndDriftsTheLastEntry) {
  for (int i = 0; i < 768; ++i) basePalette.rgb[i] = static_cast<uint8_t>(i % 40);
  const Palette before = basePalette;
  pc::srand(quiet_seed());
  m.pc().trace().set_enabled(true);
  cycle_colors(223, 254);

  std::vector<std::string> want;
  for (int i = 223; i <= 254; ++i) {
    const uint8_t* e = &basePalette.rgb[3 * i];
    // Here only the index write is followed by a pause; the three data writes come back to back,
    // unlike in add_write.
    want.insert(want.end(), {"w3C8:" + hex2(i), "p", "w3C9:" + hex2(e[0]), "w3C9:" + hex2(e[1]), "w3C9:" + hex2(e[2])});
  }
  EXPECT_EQ(words(m.pc().trace().entries()), want);
  for (int i = 223; i <= 253; ++i) {
    // Entry 253 gets the old color of entry 254, which shows that the move happens before the
    // drift is added.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(basePalette.rgb[3 * i + c], before.rgb[3 * (i + 1) + c]) << i;
  }
  // Component 762 starts as 762 % 40 = 2 and becomes 5. The old first color does not wrap round
  // into the last entry.
  EXPECT_EQ(basePalette.rgb[3 * 254], before.rgb[3 * 254] + 3);  // driftR 3
  EXPECT_EQ(basePalette.rgb[3 * 254 + 1], before.rgb[3 * 254 + 1]);
  EXPECT_EQ(basePalette.rgb[3 * 254 + 2], before.rgb[3 * 254 + 2]);
  EXPECT_EQ(std::memcmp(basePalette.rgb, before.rgb, 3 * 223), 0);
  EXPECT_EQ(basePalette.rgb[3 * 255], before.rgb[3 * 255]);
  for (int i = 223; i <= 254; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m.pc().vga().dac()[3 * i + c], basePalette.rgb[3 * i + c]);
  }
}

TEST_F(PaletteTest, CycleColorsWithOneEntryOnlyDrifts) {
  // Component 300 is the red of entry 100; 303 and 297 are the reds of its neighbors 101 and 99,
  // which must stay untouched.
  basePalette.rgb[300] = 10, basePalette.rgb[301] = 20, basePalette.rgb[302] = 30;
  basePalette.rgb[303] = 1, basePalette.rgb[297] = 2;
  pc::srand(quiet_seed());
  cycle_colors(100, 100);
  EXPECT_EQ(basePalette.rgb[300], 13);
  EXPECT_EQ(basePalette.rgb[301], 20);
  EXPECT_EQ(basePalette.rgb[302], 30);
  EXPECT_EQ(basePalette.rgb[303], 1);
  EXPECT_EQ(basePalette.rgb[297], 2);
}

TEST_F(PaletteTest, DriftTurnsAtTheBoundsWithoutMoving) {
  struct Case {
    uint8_t red;
    int16_t drift;
    uint8_t after1;
    int16_t drift1;
    uint8_t after2;
  };
  // From 41 a drift of 3 would lead to 44, beyond the bound: the value stays, the drift becomes
  // -3, and the next call gives 38. From 1 a drift of -2 would lead to -1, so it turns to 2 and
  // the next call gives 3.
  const Case cases[] = {
      {41, 3, 41, -3, 38},
      {1, -2, 1, 2, 3},
      {40, 2, 42, 2, 42},  // 42 is still inside; 44 is not
      {0, -1, 0, 1, 1},
  };
  for (const auto& c : cases) {
    basePalette.rgb[3 * 50] = c.red;
    driftR = c.drift, driftG = 0, driftB = 0;
    pc::srand(quiet_seed());
    cycle_colors(50, 50);
    EXPECT_EQ(basePalette.rgb[3 * 50], c.after1) << int(c.red) << " " << c.drift;
    EXPECT_EQ(driftR, c.drift1);
    // Only the generator is set back; the value and the drift carry over from the first call,
    // which is what the second check relies on.
    pc::srand(quiet_seed());
    cycle_colors(50, 50);
    EXPECT_EQ(basePalette.rgb[3 * 50], c.after2) << int(c.red) << " " << c.drift;
  }
}

TEST_F(PaletteTest, ComponentAboveTheBoundNeverChanges) {
  // Red has the start drift 3: 66 and 60 are both above the bound, so the drift only turns back
  // and forth. Green at 50 is stuck in the same way between 48 and 52.
  basePalette.rgb[3 * 60] = 63;
  basePalette.rgb[3 * 60 + 1] = 50;
  driftG = -2;
  for (int k = 0; k < 20; ++k) {
    pc::srand(quiet_seed());
    cycle_colors(60, 60);
    ASSERT_EQ(basePalette.rgb[3 * 60], 63) << k;
    ASSERT_EQ(basePalette.rgb[3 * 60 + 1], 50) << k;
  }
}

TEST_F(PaletteTest, DriftRenewalDrawsAgainAndTakesModuloFiveMinusTwo) {
  // A seed whose first draw renews the red drift.
  unsigned seed = 1;
  for (;; ++seed) {
    const auto d = draws_after(seed, 5);
    // With a renewal for red the draws are: d[0] red test, d[1] new red drift, d[2] green test,
    // d[3] blue test. So d[1] may be anything, and d[4] is the first draw left over.
    if (d[0] % 1000 == 0 && d[2] % 1000 && d[3] % 1000) break;
    ASSERT_LT(seed, 200000u);
  }
  const auto d = draws_after(seed, 5);
  basePalette.rgb[30] = basePalette.rgb[31] = basePalette.rgb[32] = 20;  // far from the bounds
  // A renewed drift lies in -2..2, so 7 cannot be mistaken for one. The generator needs no seeding
  // here, as draws_after has just rewound it.
  driftR = 7;
  cycle_colors(10, 10);
  EXPECT_EQ(driftR, d[1] % 5 - 2);
  EXPECT_EQ(driftG, 0);
  EXPECT_EQ(driftB, 0);
  EXPECT_EQ(pc::rand(), d[4]) << "four draws: three tests and one renewal";
}

class LampTest : public PaletteTest {
 protected:
  void SetUp() override {
    PaletteTest::SetUp();
    for (int i = 0; i < 768; ++i) basePalette.rgb[i] = static_cast<uint8_t>(i % 50);
    basePalette.rgb[3 * 250] = 60;  // a bright lamp is cut at 63
  }
  void at_tick(uint32_t tick) {
    // One BIOS tick is 65536 clocks; the extra 10 land just past the tick's start. Time only moves
    // forward, so tests must pass rising ticks.
    m.pc().advance_to(static_cast<pc::Clocks>(tick) * 65536 + 10);
    ASSERT_EQ(m.pc().runtime().bios_ticks(), tick);
    // Drops whatever was traced while time advanced, so the next comparison sees the lamp calls
    // alone.
    m.pc().trace().entries().clear();
  }
  std::vector<std::string> lamp_writes(const std::vector<int>& entries, int boost) {
    std::vector<std::string> seq;
    for (int e : entries) {
      const uint8_t* c = &basePalette.rgb[3 * e];
      // The boost is added to basePalette, not to the current DAC color, so repeated blinking
      // cannot build up. For the red of entry 250, 60 + 15 is cut to 63.
      add_write(seq, e, std::min(63, c[0] + boost), std::min(63, c[1] + boost), std::min(63, c[2] + boost));
    }
    return seq;
  }
};

TEST_F(LampTest, PanelLampsActOncePerEightTickPeriod) {
  m.pc().trace().set_enabled(true);
  at_tick(7);
  blink_lamps(5);
  EXPECT_TRUE(m.pc().trace().entries().empty()) << "the first period begins at tick 8";
  EXPECT_EQ(machineState.lampPhase[0], -1);

  at_tick(8);
  blink_lamps(5);
  EXPECT_EQ(lampTickMark, 1);
  // All seven phases turn although only five lamps were asked for and written.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(machineState.lampPhase[i], 1);
  EXPECT_EQ(words(m.pc().trace().entries()), lamp_writes({248, 249, 250, 251, 252}, 15));

  m.pc().trace().entries().clear();
  blink_lamps(5);  // same period: nothing
  // 15 / 8 is still period 1, equal to the stored mark, so nothing is written and the phase stays.
  at_tick(15);
  blink_lamps(5);
  EXPECT_TRUE(m.pc().trace().entries().empty());
  EXPECT_EQ(machineState.lampPhase[0], 1);

  at_tick(16);
  blink_lamps(5);
  EXPECT_EQ(machineState.lampPhase[0], -1);
  // Phase -1 writes the plain base colors back, which ends the bright half of the blink.
  EXPECT_EQ(words(m.pc().trace().entries()), lamp_writes({248, 249, 250, 251, 252}, 0));
  EXPECT_EQ(m.pc().vga().dac()[3 * 250], 60);
}

TEST_F(LampTest, BetLinesKeepTheirLampAndLampFiveBlinks) {
  machineState.lineBets[2] = 1;
  m.pc().trace().set_enabled(true);
  at_tick(8);
  blink_lamps(6);
  EXPECT_EQ(words(m.pc().trace().entries()), lamp_writes({248, 249, 251, 252, 253}, 15));

  // A line value of 0 counts as bet here too: only negative values blink.
  machineState.lineBets[0] = 0;
  at_tick(16);
  blink_lamps(6);
  EXPECT_EQ(words(m.pc().trace().entries()), lamp_writes({249, 251, 252, 253}, 0));
}

TEST_F(LampTest, NoLampsStillTurnsThePhases) {
  m.pc().trace().set_enabled(true);
  at_tick(40);
  blink_lamps(0);
  EXPECT_TRUE(m.pc().trace().entries().empty());
  for (int i = 0; i < 7; ++i) EXPECT_EQ(machineState.lampPhase[i], 1);
  // The mark holds the period number 40 / 8 = 5, not the count of turns made.
  EXPECT_EQ(lampTickMark, 5);
}

TEST_F(LampTest, WinLampsActOncePerFourTickPeriod) {
  machineState.winLines[1] = 1;
  machineState.winLines[3] = 1;
  machineState.lampPhase[5] = -1;
  m.pc().trace().set_enabled(true);
  at_tick(3);
  blink_win_lamps();
  EXPECT_TRUE(m.pc().trace().entries().empty());

  at_tick(4);
  blink_win_lamps();
  EXPECT_EQ(words(m.pc().trace().entries()), lamp_writes({241, 243}, 19));
  // These are the same lampPhase values that blink_lamps turns, so each of the two functions also
  // shifts the blinking of the other. The lines without a win turn as well.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(machineState.lampPhase[i], 1);
  EXPECT_EQ(machineState.lampPhase[5], -1) << "only lamps 0..4 belong to the win lamps";
  EXPECT_EQ(winLampTickMark, 1);

  m.pc().trace().entries().clear();
  blink_win_lamps();
  EXPECT_TRUE(m.pc().trace().entries().empty());

  at_tick(8);
  blink_win_lamps();
  // Tick 8 is period 8 / 4 = 2: the phases turn back to -1 and the base colors return.
  EXPECT_EQ(words(m.pc().trace().entries()), lamp_writes({241, 243}, 0));
}

TEST_F(LampTest, WinLampsWithoutAWinOnlyTurnThePhases) {
  m.pc().trace().set_enabled(true);
  at_tick(4);
  blink_win_lamps();
  EXPECT_TRUE(m.pc().trace().entries().empty());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(machineState.lampPhase[i], 1);
}

}  // namespace
