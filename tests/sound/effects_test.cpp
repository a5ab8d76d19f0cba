// Speaker effects and tick waits on the headless host, in exact virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/headless_host.h"
#include "sound/effects.h"

namespace {

using pc::Clocks;

// One tone of the speaker: a count loaded into channel 2 in square-wave mode while the speaker
// is connected, from `start` to `end`.
struct Tone {
  Clocks start;
  Clocks end;
  uint32_t count;
};

constexpr Clocks OPEN = UINT64_MAX;

bool sounding(const pc::SpeakerState& s) { return s.connected && s.gate && s.mode == 3 && s.count > 0; }

// The tones of a speaker timeline from `from` on. A tone ends when the speaker is disconnected or
// a new count is loaded (a new sound() call), even one of the same pitch.
std::vector<Tone> tones_since(const std::vector<pc::SpeakerState>& timeline, Clocks from) {
  std::vector<Tone> out;
  bool open = false;
  Clocks openLoaded = 0;
  for (const pc::SpeakerState& s : timeline) {
    if (s.time < from) continue;
    const bool on = sounding(s);
    if (open && (!on || s.count != out.back().count || s.loaded != openLoaded)) {
      out.back().end = s.time;
      open = false;
    }
    if (on && !open) {
      out.push_back(Tone{s.time, OPEN, s.count});
      openLoaded = s.loaded;
      open = true;
    }
  }
  return out;
}

uint32_t count_for(int hz) { return pc::PIT_HZ / static_cast<uint32_t>(hz); }

// Service calls cost a couple of clocks each; this is the most any effect here adds to the
// lengths it asks for.
constexpr Clocks SLACK = 60;

class EffectsTest : public ::testing::Test {
 protected:
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};

  bool silent_now() const {
    const auto& tl = m.pc().speaker().timeline();
    return tl.empty() || !tl.back().connected;
  }
};

// ---- beep -------------------------------------------------------------------------------------------

struct BeepCase {
  uint16_t hz;
  uint16_t ms;
};
void PrintTo(const BeepCase& c, std::ostream* os) { *os << "beep(" << c.hz << ", " << c.ms << ")"; }

class BeepTest : public EffectsTest, public ::testing::WithParamInterface<BeepCase> {};

TEST_P(BeepTest, OneToneOfThePitchForTheLengthThenSilence) {
  const BeepCase c = GetParam();
  const Clocks from = m.now();
  beep(c.hz, c.ms);
  const Clocks after = m.now();

  const std::vector<Tone> t = tones_since(m.pc().speaker().timeline(), from);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].count, count_for(c.hz));
  ASSERT_NE(t[0].end, OPEN) << "the tone outlives the beep";
  const Clocks length = t[0].end - t[0].start;
  EXPECT_GE(length, pc::clocks_from_ms(c.ms));
  EXPECT_LE(length, pc::clocks_from_ms(c.ms) + SLACK);
  EXPECT_LE(t[0].end, after);
  EXPECT_TRUE(silent_now());
}

// The beeps of the game: picture failure, spin (speedDelay 0 and 50), collect / page F / quit
// (speedDelay 0 and 50), the win's 600 Hz.
INSTANTIATE_TEST_SUITE_P(GameBeeps, BeepTest,
                         ::testing::Values(BeepCase{1300, 100}, BeepCase{300, 5}, BeepCase{300, 30},
                                           BeepCase{1000, 10}, BeepCase{1000, 35}, BeepCase{600, 30}));

TEST_F(EffectsTest, BeepOfZeroLengthStillEndsSilent) {
  beep(1000, 0);
  EXPECT_TRUE(silent_now());
}

// ---- rattle -----------------------------------------------------------------------------------------

struct RattleCase {
  int16_t n;
  size_t randomTones;
};
void PrintTo(const RattleCase& c, std::ostream* os) { *os << "rattle(" << c.n << ")"; }

class RattleTest : public EffectsTest, public ::testing::WithParamInterface<RattleCase> {};

// The whole timeline of a rattle, predicted from the random numbers it will draw: a 4 ms click of
// 1000 Hz, then for tone k (k = 0, 6, 12...) the pitch 200 + r % (338 + 2k) for r % 2 ms.
TEST_P(RattleTest, ClickThenPredictedRandomTones) {
  const RattleCase c = GetParam();
  constexpr unsigned SEED = 4711;
  pc::srand(SEED);
  std::vector<int> draws;
  for (size_t i = 0; i < 2 * c.randomTones; ++i) draws.push_back(pc::rand());
  pc::srand(SEED);

  const Clocks from = m.now();
  rattle(c.n);
  const Clocks after = m.now();

  const std::vector<Tone> t = tones_since(m.pc().speaker().timeline(), from);
  ASSERT_EQ(t.size(), 1 + c.randomTones);

  EXPECT_EQ(t[0].count, count_for(1000));
  EXPECT_GE(t[0].end - t[0].start, pc::clocks_from_ms(4));
  EXPECT_LE(t[0].end - t[0].start, pc::clocks_from_ms(4) + SLACK);

  Clocks onesMs = 0;
  for (size_t i = 0; i < c.randomTones; ++i) {
    const int k = static_cast<int>(6 * i);
    const int hz = 200 + draws[2 * i] % (338 + 2 * k);  // pitch first...
    const int ms = draws[2 * i + 1] % 2;               // ...then length
    ASSERT_GE(hz, 200);
    ASSERT_LE(hz, 537 + 2 * k);
    const Tone& tone = t[1 + i];
    EXPECT_EQ(tone.count, count_for(hz)) << "tone " << i;
    ASSERT_NE(tone.end, OPEN);
    const Clocks length = tone.end - tone.start;
    EXPECT_GE(length, pc::clocks_from_ms(ms)) << "tone " << i;
    EXPECT_LE(length, pc::clocks_from_ms(ms) + SLACK) << "tone " << i;
    // Between two tones there is only the moment of reprogramming the timer.
    EXPECT_GE(tone.start, t[i].end);
    EXPECT_LE(tone.start - t[i].end, 10u) << "a gap before tone " << i;
    onesMs += static_cast<Clocks>(ms);
  }
  // The whole rattle: the click and the 1 ms tones, plus the short pauses of the 0 ms ones.
  const Clocks total = t.back().end - t[0].start;
  EXPECT_GE(total, pc::clocks_from_ms(static_cast<double>(4 + onesMs)));
  EXPECT_LE(total, pc::clocks_from_ms(static_cast<double>(4 + onesMs)) + SLACK * (1 + c.randomTones));
  EXPECT_LE(t.back().end, after);
  EXPECT_TRUE(silent_now());
}

// ceil(n / 6) random tones for n > 0, none otherwise; the game's rattles lie between 100 and 500.
INSTANTIATE_TEST_SUITE_P(Lengths, RattleTest,
                         ::testing::Values(RattleCase{0, 0}, RattleCase{-1, 0}, RattleCase{-32768, 0},
                                           RattleCase{1, 1}, RattleCase{6, 1}, RattleCase{7, 2},
                                           RattleCase{12, 2}, RattleCase{13, 3}, RattleCase{100, 17},
                                           RattleCase{190, 32}, RattleCase{300, 50}, RattleCase{500, 84}));

// rattle(500), the longest of the game: 84 tones reaching up to 1533 Hz, about 50 ms in all.
TEST_F(EffectsTest, LongestRattleLastsAboutFiftyMilliseconds) {
  pc::srand(1);
  const Clocks from = m.now();
  rattle(500);
  const std::vector<Tone> t = tones_since(m.pc().speaker().timeline(), from);
  ASSERT_EQ(t.size(), 85u);
  uint32_t lowestCount = UINT32_MAX;
  for (size_t i = 1; i < t.size(); ++i) {
    EXPECT_LE(t[i].count, count_for(200));
    lowestCount = std::min(lowestCount, t[i].count);
  }
  EXPECT_GE(lowestCount, count_for(1533));
  const Clocks total = t.back().end - t.front().start;
  EXPECT_GE(total, pc::clocks_from_ms(20));
  EXPECT_LE(total, pc::clocks_from_ms(4 + 84 + 5));
}

// The ceiling of the random pitch widens by 12 Hz per tone: over many rattles, the highest pitch
// of tone k comes close to 537 + 12k and never passes it.
TEST_F(EffectsTest, RattleRangeWidensWithEveryTone) {
  pc::srand(99);
  constexpr size_t TONES = 5;
  std::vector<uint32_t> lowestCount(TONES, UINT32_MAX);
  for (int run = 0; run < 400; ++run) {
    const Clocks from = m.now();
    rattle(6 * TONES);
    const std::vector<Tone> t = tones_since(m.pc().speaker().timeline(), from);
    ASSERT_EQ(t.size(), 1 + TONES);
    for (size_t i = 0; i < TONES; ++i) lowestCount[i] = std::min(lowestCount[i], t[1 + i].count);
  }
  for (size_t i = 0; i < TONES; ++i) {
    const int ceiling = 537 + 12 * static_cast<int>(i);
    EXPECT_GE(lowestCount[i], count_for(ceiling)) << "tone " << i;
    EXPECT_LE(lowestCount[i], count_for(ceiling - 15)) << "tone " << i;
  }
}

// ---- wait_ticks ---------------------------------------------------------------------------------------

constexpr Clocks TICK = 65536;  // the BIOS tick: channel 0 dividing by 65536

class WaitTicksTest : public EffectsTest {
 protected:
  // Moves the clock into tick `t`, a little after it began.
  void stand_at_tick(int32_t t) {
    m.pc().advance_to(static_cast<Clocks>(t) * TICK + 1000);
    ASSERT_EQ(pc::clock(), t);
  }
};

struct WaitCase {
  int32_t n;
  int32_t atTick;
  int32_t endsAtTick;
};
void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << "wait_ticks(" << c.n << ") at tick " << c.atTick;
}

class WaitTicksBoundaryTest : public WaitTicksTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitTicksBoundaryTest, EndsAtTheNextMultipleOfN) {
  const WaitCase c = GetParam();
  stand_at_tick(c.atTick);
  wait_ticks(c.n);
  EXPECT_EQ(pc::clock(), c.endsAtTick);
  const Clocks boundary = static_cast<Clocks>(c.endsAtTick) * TICK;
  EXPECT_GE(m.now(), boundary);
  EXPECT_LE(m.now(), boundary + SLACK) << "the wait goes on past the tick that ends it";
}

INSTANTIATE_TEST_SUITE_P(Periods, WaitTicksBoundaryTest,
                         ::testing::Values(WaitCase{8, 15, 16}, WaitCase{8, 16, 24}, WaitCase{8, 0, 8},
                                           WaitCase{1, 0, 1}, WaitCase{1, 37, 38}, WaitCase{3, 11, 12},
                                           WaitCase{3, 12, 15}, WaitCase{4, 5, 8}, WaitCase{5, 9, 10},
                                           WaitCase{5, 10, 15}, WaitCase{18, 17, 18}));

TEST_F(WaitTicksTest, TwoWaitsOfOneTickEndOnConsecutiveTicks) {
  stand_at_tick(20);
  wait_ticks(1);
  EXPECT_EQ(pc::clock(), 21);
  const Clocks first = m.now();
  wait_ticks(1);
  EXPECT_EQ(pc::clock(), 22);
  EXPECT_GE(m.now() - first, TICK - SLACK);
  EXPECT_LE(m.now() - first, TICK + SLACK);
}

// Called just before a boundary, the wait lasts only that fraction of a tick.
TEST_F(WaitTicksTest, WaitCalledJustBeforeABoundaryIsShort) {
  m.pc().advance_to(16 * TICK - 500);
  ASSERT_EQ(pc::clock(), 15);
  const Clocks from = m.now();
  wait_ticks(8);
  EXPECT_EQ(pc::clock(), 16);
  EXPECT_LE(m.now() - from, 500 + SLACK);
}

// There is no period of zero or fewer ticks: such a wait returns at once instead of never.
TEST_F(WaitTicksTest, NonPositivePeriodReturnsAtOnce) {
  stand_at_tick(3);
  for (int32_t n : {0, -1, -8}) {
    const Clocks from = m.now();
    wait_ticks(n);
    EXPECT_LE(m.now() - from, SLACK) << n;
    EXPECT_EQ(pc::clock(), 3) << n;
  }
}

}  // namespace
