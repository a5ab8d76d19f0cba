// The win display and the payout into the tray: counter values as they are shown, clicks and
// tones, every coin where the rules put it, the pile from one payout to the next, and the
// reactions to missing memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/betting.h"
#include "game/machine.h"
#include "game/main.h"
#include "game/payout.h"
#include "game/sprites.h"
#include "gfx/draw.h"
#include "platform/headless_host.h"
#include "support/game_controls.h"
#include "support/game_fixtures.h"
#include "support/test_pictures.h"

namespace {

using namespace gametest;

constexpr int16_t SPEED_DELAY = 14;
constexpr uint32_t TONE_1000 = pc::PIT_HZ / 1000;

// The machine as start-up leaves it: sprites from the test sheet, the lower panel from picture D,
// picture A with the three counters on the screen. The pointer stays hidden.
void prepare_machine_with_counters() {
  ASSERT_EQ(start_with_test_sheet(), 0);
  uint8_t* vram = pc::video_memory();
  const std::vector<uint8_t> lower = testpic::picture_pixels('D');
  std::memcpy(vram, lower.data(), lower.size());
  ASSERT_EQ(cut_lower_panel(), 0);
  const std::vector<uint8_t> machine = testpic::picture_pixels('A');
  std::memcpy(vram, machine.data(), machine.size());
  for (int16_t row = 0; row < 3; ++row) draw_counter(0, row);
  machineState.speedDelay = SPEED_DELAY;
}

// Samples a counter every millisecond for `ms` and returns the distinct values in the order shown.
std::vector<int> sample_counter(pc::HeadlessHost& m, int y, int ms, std::vector<int>& out) {
  const pc::Clocks start = m.now();
  for (int k = 0; k < ms; ++k) {
    m.at(start + pc::clocks_from_ms(k), [&out, y](pc::HeadlessHost& hm) {
      const int v = read_counter(hm.pc().vga().memory(), y);
      if (out.empty() || out.back() != v) out.push_back(v);
    });
  }
  return out;
}

struct ToneRun {
  pc::Clocks start, end;
  uint32_t count;
};

// Tones of the speaker since `from`: runs of channel 2 in square-wave mode gated to the speaker.
std::vector<ToneRun> tones_since(pc::HeadlessHost& m, pc::Clocks from) {
  std::vector<ToneRun> out;
  const auto& t = m.pc().speaker().timeline();
  for (size_t i = 0; i < t.size(); ++i) {
    const pc::SpeakerState& s = t[i];
    const bool sounding = s.connected && s.gate && s.count > 0 && s.mode == 3;
    const pc::Clocks end = i + 1 < t.size() ? t[i + 1].time : m.now();
    if (!sounding || s.time < from) continue;
    if (!out.empty() && out.back().end == s.time && out.back().count == s.count) {
      out.back().end = end;
    } else {
      out.push_back({s.time, end, s.count});
    }
  }
  return out;
}

// ---- the reference payout --------------------------------------------------------------------------

struct LandedCoin {
  int picture, x, y;
};

struct PayoutRef {
  std::vector<LandedCoin> coins;
  std::vector<int> counterAfterEachCoin;
  int16_t trayLevel;
  size_t randUsed;
};

PayoutRef replay_payout(const std::vector<int>& tape, int16_t winnings, int16_t trayLevel) {
  PayoutRef ref;
  size_t next = 0;
  auto draw = [&]() { return tape.at(next++); };
  int counter = 0;
  while (winnings > 0) {
    if (counter > 13) {
      if (trayLevel < 24) ++trayLevel;
      counter = 0;
    } else {
      ++counter;
    }
    const int base = winnings > 10 ? 3 : 0;
    winnings = static_cast<int16_t>(winnings - (base ? 5 : 1));
    ref.counterAfterEachCoin.push_back(winnings);
    const int L = trayLevel;
    const int a = draw() % (98 - 4 * L) + 2 * L;
    const int b = draw() % (25 - L / 2);
    draw();  // flash delay
    draw();  // flash picture
    draw();  // erase delay
    const int picture = draw() % 3 + base;
    ref.coins.push_back({picture, 156 + a, 164 + b / 2 - L});
    const int n = draw() % 50 + 100;
    next += 2 * static_cast<size_t>((n + 5) / 6);
  }
  ref.trayLevel = trayLevel;
  ref.randUsed = next;
  return ref;
}

// The lower panel (rows 93..199, 320 wide) with the landed coins painted on it.
std::vector<uint8_t> panel_with(std::vector<uint8_t> panel, const std::vector<LandedCoin>& coins) {
  for (const LandedCoin& c : coins) {
    const std::vector<uint8_t> px = testpic::sheet_sprite_pixels("coinSprites", c.picture);
    for (int r = 0; r < 15 && c.y + r < 179; ++r)
      for (int col = 0; col < 17; ++col)
        if (px[r * 17 + col] != 0) panel[(c.y + r - 93) * 320 + c.x + col] = px[r * 17 + col];
  }
  return panel;
}

std::vector<uint8_t> picture_d_panel() {
  const std::vector<uint8_t> d = testpic::picture_pixels('D');
  return std::vector<uint8_t>(d.begin() + 93 * 320, d.end());
}

std::vector<uint8_t> sprite_pixels_of(const Sprite* s) {
  return std::vector<uint8_t>(sprite_pixels(s), sprite_pixels(s) + s->width * s->height);
}

class PayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { prepare_machine_with_counters(); }
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
};

// ---- present_win ---------------------------------------------------------------------------------------

TEST_F(PayoutTest, PresentWinCountsTheWinUpWithAClickPerValue) {
  machineState.winnings = 10;
  draw_counter(10, 1);
  std::vector<int> row1, row2;
  sample_counter(m, 116, 3000, row1);
  sample_counter(m, 147, 3000, row2);
  const pc::Clocks start = m.now();
  EXPECT_EQ(present_win(4), 4);
  EXPECT_EQ(machineState.lastWin, 4);
  EXPECT_EQ(machineState.winnings, 14);
  EXPECT_EQ(row1, (std::vector<int>{10, 11, 12, 13, 14}));
  EXPECT_EQ(row2, (std::vector<int>{0, 4}));
  EXPECT_EQ(read_counter(m.pc().vga().memory(), 116), 14);
  EXPECT_EQ(read_counter(m.pc().vga().memory(), 147), 4);

  // rattle(500): a 4 ms click of 1000 Hz and 84 random tones; then 600 Hz for 30 ms; then one
  // 2 ms click of 1000 Hz per value shown, the first on a multiple of 8 ticks.
  const std::vector<ToneRun> tones = tones_since(m, start);
  ASSERT_EQ(tones.size(), 1u + 84u + 1u + 5u);
  EXPECT_EQ(tones[0].count, TONE_1000);
  EXPECT_EQ(tones[85].count, pc::PIT_HZ / 600);
  EXPECT_NEAR(pc::ms_from_clocks(tones[85].end - tones[85].start), 30.0, 0.1);
  for (int k = 0; k < 5; ++k) {
    const ToneRun& click = tones[86 + k];
    EXPECT_EQ(click.count, TONE_1000);
    EXPECT_NEAR(pc::ms_from_clocks(click.end - click.start), 2.0, 0.1);
    if (k > 0) {
      EXPECT_GE(pc::ms_from_clocks(click.start - tones[85 + k].end), SPEED_DELAY + 40.0);
    }
  }
  const uint64_t tickAtFirstClick = tones[86].start / 65536;
  EXPECT_EQ(tickAtFirstClick % 8, 0u);
  EXPECT_LT(tones[86].start - tones[85].end, 8u * 65536u + 65536u);
  // The first wait ends on a multiple of 8 ticks too, before the rattle.
  EXPECT_EQ(tones[0].start / 65536 % 8, 0u);
  EXPECT_EQ(m.pc().mouse().hide_counter(), -1) << "the pointer's hide and show come in pairs";
}

TEST_F(PayoutTest, PresentWinOfZeroWinningsShowsTheOldValueFirst) {
  std::vector<int> row1;
  sample_counter(m, 116, 3000, row1);
  present_win(2);
  EXPECT_EQ(row1, (std::vector<int>{0, 1, 2}));
}

TEST_F(PayoutTest, PresentWinKeepsWinningsWithinSixteenBits) {
  machineState.winnings = 32700;
  machineState.speedDelay = 0;
  present_win(100);
  EXPECT_EQ(machineState.winnings, 32767);
  EXPECT_EQ(read_counter(m.pc().vga().memory(), 116), 999);
}

// ---- collect_winnings ---------------------------------------------------------------------------------

struct PayoutCase {
  int16_t winnings;
  int coins;
  int fiveMarkCoins;
};

class PayoutCoinsTest : public PayoutTest, public ::testing::WithParamInterface<PayoutCase> {};

TEST_P(PayoutCoinsTest, EveryCoinLandsWhereItsRandomNumbersPutIt) {
  const PayoutCase c = GetParam();
  machineState.winnings = c.winnings;
  draw_counter(c.winnings, 1);
  const Screen before = screen_of(m);
  const std::vector<int> tape = rand_tape(900 + c.winnings, 20000);
  const PayoutRef ref = replay_payout(tape, c.winnings, 0);
  ASSERT_EQ(static_cast<int>(ref.coins.size()), c.coins);
  int five = 0;
  for (const LandedCoin& coin : ref.coins) five += coin.picture >= 3;
  EXPECT_EQ(five, c.fiveMarkCoins);

  std::vector<int> trayCounter;
  sample_counter(m, 10, 10000, trayCounter);
  const pc::Clocks start = m.now();
  EXPECT_EQ(collect_winnings(), 0);

  EXPECT_EQ(machineState.winnings, 0);
  EXPECT_EQ(machineState.trayFilled, 1);
  EXPECT_EQ(machineState.trayLevel, 0);
  // The tray view's counter at y 10 shows the value after each coin (before the payout the
  // machine's row 10 holds no counter; the sampling ends during the wait).
  std::vector<int> expectedCounter{-1};
  for (int v : ref.counterAfterEachCoin) expectedCounter.push_back(v);
  EXPECT_EQ(trayCounter, expectedCounter);

  // The new pile is kept: the recaptured lower panel shows picture D's rows with every coin.
  ASSERT_NE(lowerPanelSprite, nullptr);
  EXPECT_EQ(lowerPanelSprite->width, 320);
  EXPECT_EQ(lowerPanelSprite->height, 107);
  EXPECT_TRUE(sprite_pixels_of(lowerPanelSprite) == panel_with(picture_d_panel(), ref.coins));
  EXPECT_EQ(pc::rand(), tape[ref.randUsed]);

  // The machine comes back exactly, with the winnings counter at 0.
  Screen expected = before;
  const std::vector<uint8_t> blank = testpic::sheet_sprite_pixels("digitSprites", 10);
  const std::vector<uint8_t> zero = testpic::sheet_sprite_pixels("digitSprites", 0);
  for (int r = 0; r < 14; ++r) {
    std::memcpy(&expected[(116 + r) * 320 + 265], &blank[r * 10], 10);
    std::memcpy(&expected[(116 + r) * 320 + 278], &blank[r * 10], 10);
    std::memcpy(&expected[(116 + r) * 320 + 291], &zero[r * 10], 10);
  }
  EXPECT_TRUE(screen_of(m) == expected);

  // One rattle per coin: its first tone is the 1000 Hz click of the rattle.
  int rattles = 0;
  for (const ToneRun& t : tones_since(m, start)) rattles += t.count == TONE_1000;
  EXPECT_EQ(rattles, c.coins);
  EXPECT_EQ(screenSave, nullptr);
  EXPECT_EQ(m.pc().mouse().hide_counter(), -1);
}

INSTANTIATE_TEST_SUITE_P(Amounts, PayoutCoinsTest,
                         ::testing::Values(PayoutCase{23, 11, 3}, PayoutCase{11, 7, 1}, PayoutCase{10, 10, 0},
                                           PayoutCase{1, 1, 0}, PayoutCase{30, 14, 4}));

// Winnings past what three digits show: the counters show 999 while the value is above it, and
// the true value is paid out in full.
TEST_F(PayoutTest, WinningsAboveNineHundredNinetyNineArePaidInFull) {
  machineState.winnings = 1010;
  machineState.speedDelay = 0;
  draw_counter(1010, 1);
  EXPECT_EQ(read_counter(m.pc().vga().memory(), 116), 999);
  const std::vector<int> tape = rand_tape(4711, 400000);
  const PayoutRef ref = replay_payout(tape, 1010, 0);
  std::vector<int> trayCounter;
  sample_counter(m, 10, 120000, trayCounter);
  const pc::Clocks start = m.now();
  EXPECT_EQ(collect_winnings(), 0);
  EXPECT_EQ(machineState.winnings, 0);
  EXPECT_EQ(machineState.trayLevel, ref.trayLevel);
  EXPECT_EQ(pc::rand(), tape[ref.randUsed]) << "every coin drew its numbers";
  // 5 mk coins down to 10 (200 of them), then ten of 1 mk.
  ASSERT_EQ(ref.coins.size(), 210u);
  int rattles = 0;
  for (const ToneRun& t : tones_since(m, start)) rattles += t.count == TONE_1000;
  EXPECT_EQ(rattles, 210);
  std::vector<int> expected{-1};
  for (int v : ref.counterAfterEachCoin) {
    const int shown = v > 999 ? 999 : v;
    if (expected.back() != shown) expected.push_back(shown);
  }
  ASSERT_GE(expected.size(), 3u);
  EXPECT_EQ(expected[1], 999);  // 1005 and 1000 show as 999
  EXPECT_EQ(expected[2], 995);
  EXPECT_EQ(trayCounter, expected);
  EXPECT_EQ(read_counter(m.pc().vga().memory(), 116), 0);
}

TEST_F(PayoutTest, TrayViewShowsTheMachinesFrontAboveThePanel) {
  machineState.winnings = 3;
  draw_counter(3, 1);
  const Screen before = screen_of(m);
  Screen during;
  m.at(m.now() + pc::clocks_from_ms(20), [&during](pc::HeadlessHost& hm) { during = screen_of(hm); });
  collect_winnings();
  ASSERT_EQ(during.size(), 64000u);
  // Rows 0..92 are the machine's rows 106..198, except the counter at y 10 that shows 2 now.
  for (int y = 0; y < 93; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (y >= 10 && y < 24 && x >= 265 && x < 301) continue;
      ASSERT_EQ(during[y * 320 + x], before[(y + 106) * 320 + x]) << x << "," << y;
    }
  }
  EXPECT_EQ(read_counter(during.data(), 10), 2);
  const std::vector<uint8_t> panel = picture_d_panel();
  EXPECT_TRUE(std::equal(panel.begin(), panel.end(), during.begin() + 93 * 320));
}

TEST_F(PayoutTest, PileGrowsByOneLevelForEveryFifteenCoinsOfAPayout) {
  // 30 mk are 14 coins, 35 mk are 15.
  std::vector<uint8_t> panel = picture_d_panel();
  int16_t level = 0;
  const int16_t amounts[] = {30, 30, 35, 35};
  const int16_t levels[] = {0, 0, 1, 2};
  for (int k = 0; k < 4; ++k) {
    machineState.winnings = amounts[k];
    const std::vector<int> tape = rand_tape(70 + k, 20000);
    const PayoutRef ref = replay_payout(tape, amounts[k], level);
    collect_winnings();
    level = ref.trayLevel;
    EXPECT_EQ(machineState.trayLevel, levels[k]) << "payout " << k;
    panel = panel_with(panel, ref.coins);
    EXPECT_TRUE(sprite_pixels_of(lowerPanelSprite) == panel) << "payout " << k;
  }
}

TEST_F(PayoutTest, PileStopsGrowingAtLevelTwentyFour) {
  machineState.trayLevel = 23;
  machineState.trayFilled = 1;
  machineState.winnings = 150;  // 28 + 10 coins: two level steps
  machineState.speedDelay = 0;
  const std::vector<int> tape = rand_tape(4242, 40000);
  const PayoutRef ref = replay_payout(tape, 150, 23);
  ASSERT_EQ(ref.trayLevel, 24);
  EXPECT_EQ(collect_winnings(), 0);
  EXPECT_EQ(machineState.trayLevel, 24);
  EXPECT_EQ(machineState.winnings, 0);
  for (const LandedCoin& c : ref.coins.size() > 20 ? std::vector<LandedCoin>(ref.coins.begin() + 20, ref.coins.end())
                                                    : ref.coins) {
    // At the top level the spread left is two pixels and the coins land 24 rows higher.
    EXPECT_GE(c.x, 156 + 48);
    EXPECT_LE(c.x, 156 + 49);
    EXPECT_LE(c.y, 164 + 12 - 24);
  }
  EXPECT_TRUE(sprite_pixels_of(lowerPanelSprite) == panel_with(picture_d_panel(), ref.coins));
}

TEST_F(PayoutTest, LevelAboveTheModelIsTreatedAsTheTopLevel) {
  machineState.trayLevel = 60;  // beyond what the game reaches: no divisor may become 0 or negative
  machineState.winnings = 3;
  machineState.speedDelay = 0;
  EXPECT_EQ(collect_winnings(), 0);
  EXPECT_EQ(machineState.winnings, 0);
  EXPECT_EQ(machineState.trayLevel, 60);
}

TEST_F(PayoutTest, CollectingNothingFirstShowsTheEmptyTray) {
  const Sprite* panelBefore = lowerPanelSprite;
  const Screen before = screen_of(m);
  Screen during;
  m.at(m.now() + pc::clocks_from_ms(500), [&during](pc::HeadlessHost& hm) { during = screen_of(hm); });
  const pc::Clocks start = m.now();
  EXPECT_EQ(collect_winnings(), 0);
  ASSERT_EQ(during.size(), 64000u);
  std::vector<uint8_t> expected = picture_d_panel();
  const std::vector<uint8_t> tray = testpic::sheet_sprite_pixels("trayEmptySprite");
  for (int r = 0; r < 45; ++r) std::memcpy(&expected[(135 + r - 93) * 320 + 156], &tray[r * 115], 115);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), during.begin() + 93 * 320));
  EXPECT_EQ(machineState.trayFilled, 0);
  EXPECT_EQ(lowerPanelSprite, panelBefore) << "nothing paid: the panel is not captured again";
  EXPECT_TRUE(screen_of(m) == before);
  // Nothing pressed: the whole wait, 350 times (3 * speedDelay + 50) ms.
  EXPECT_GE(pc::ms_from_clocks(m.now() - start), 350 * (3 * SPEED_DELAY + 50));
  EXPECT_LT(pc::ms_from_clocks(m.now() - start), 350 * (3 * SPEED_DELAY + 50) + 1000);
}

TEST_F(PayoutTest, CollectingNothingAfterAPayoutShowsThePile) {
  machineState.winnings = 7;
  machineState.speedDelay = 0;
  collect_winnings();
  const std::vector<uint8_t> pile = sprite_pixels_of(lowerPanelSprite);
  Screen during;
  m.at(m.now() + pc::clocks_from_ms(500), [&during](pc::HeadlessHost& hm) { during = screen_of(hm); });
  collect_winnings();
  ASSERT_EQ(during.size(), 64000u);
  EXPECT_TRUE(std::equal(pile.begin(), pile.end(), during.begin() + 93 * 320));
  EXPECT_TRUE(sprite_pixels_of(lowerPanelSprite) == pile);
}

TEST_F(PayoutTest, KeyEndsTheWaitAtOnceAndIsUsedUp) {
  machineState.speedDelay = 0;
  const pc::Clocks start = m.now();
  m.key_at(start + pc::clocks_from_ms(1000), pc::SC_ESC);
  collect_winnings();
  EXPECT_LT(pc::ms_from_clocks(m.now() - start), 1000 + 50 + 10);
  EXPECT_EQ(pc::kbhit(), 0);
}

TEST_F(PayoutTest, ClickEndsTheWaitWhenReleased) {
  machineState.speedDelay = 0;
  const pc::Clocks start = m.now();
  m.mouse_screen_at(start + pc::clocks_from_ms(1000), 20, 20, 1);
  m.mouse_screen_at(start + pc::clocks_from_ms(1800), 20, 20, 0);
  collect_winnings();
  EXPECT_GE(m.now(), start + pc::clocks_from_ms(1800));
  EXPECT_LT(m.now(), start + pc::clocks_from_ms(1810));
}

TEST_F(PayoutTest, RightButtonDoesNotEndTheWait) {
  machineState.speedDelay = 0;
  const pc::Clocks start = m.now();
  m.mouse_screen_at(start + pc::clocks_from_ms(1000), 20, 20, 2);
  m.mouse_screen_at(start + pc::clocks_from_ms(1500), 20, 20, 3);
  m.mouse_screen_at(start + pc::clocks_from_ms(2000), 20, 20, 0);
  collect_winnings();
  EXPECT_GE(pc::ms_from_clocks(m.now() - start), 350 * 50);
}

TEST_F(PayoutTest, NoLampBlinksWithoutCreditsOrBets) {
  machineState.lampCount = 5;
  collect_winnings();
  EXPECT_EQ(machineState.lampCount, 0);

  machineState.lampCount = 5;
  machineState.credits = 2;
  machineState.speedDelay = 0;
  collect_winnings();
  EXPECT_EQ(machineState.lampCount, 5);

  machineState.credits = 0;
  machineState.lineBets[4] = 1;
  machineState.lampCount = 6;
  collect_winnings();
  EXPECT_EQ(machineState.lampCount, 6);
}

TEST_F(PayoutTest, WithoutScreenBufferAWarningSoundsAndNothingChanges) {
  machineState.winnings = 23;
  draw_counter(23, 1);
  const Screen before = screen_of(m);
  m.pc().heap().set_budget(m.pc().heap().used() + 63999);
  m.pc().trace().set_enabled(true);
  const pc::Clocks start = m.now();
  EXPECT_EQ(collect_winnings(), -1);
  EXPECT_EQ(machineState.winnings, 23);
  EXPECT_EQ(machineState.trayFilled, 0);
  EXPECT_TRUE(screen_of(m) == before);
  const std::vector<ToneRun> tones = tones_since(m, start);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0].count, TONE_1000);
  EXPECT_EQ(m.pc().runtime().bios_ticks() % 5, 0u);
  EXPECT_LE(tones[0].end - tones[0].start, 5u * 65536u);
  EXPECT_FALSE(m.pc().speaker().timeline().back().connected);
  std::vector<uint16_t> mouseCalls;
  for (const pc::TraceEntry& e : m.pc().trace().entries())
    if (e.kind == pc::TraceEntry::INT_CALL && e.a == pc::INT_MOUSE) mouseCalls.push_back(e.b);
  EXPECT_EQ(mouseCalls, (std::vector<uint16_t>{2, 1}));
}

// The flash of a coin: the flash rectangle is sampled every millisecond; true when a coin
// picture was ever seen there.
bool payout_flashes(pc::HeadlessHost& m, bool failBackground) {
  machineState.winnings = 1;
  machineState.speedDelay = 0;
  const std::vector<int> tape = rand_tape(31, 1000);
  const int a = tape[0] % 98, b = tape[1] % 25;
  const int fx = 210 + a / 3, fy = 133 + b;
  const std::vector<uint8_t> coin = testpic::sheet_sprite_pixels("coinSprites", tape[3] % 3);
  bool seen = false;
  const pc::Clocks start = m.now();
  for (int k = 0; k < 400; ++k) {
    m.at(start + pc::clocks_from_ms(k), [&, fx, fy](pc::HeadlessHost& hm) {
      // The coin's centre pixel row (its corners are see-through).
      if (std::memcmp(hm.pc().vga().memory() + (fy + 7) * 320 + fx, &coin[7 * 17], 17) == 0) seen = true;
    });
  }
  // Allocations of the payout: the screen buffer, the panel's draw, three digit draws, then the
  // first coin's background.
  if (failBackground) m.pc().heap().fail_allocation(m.pc().heap().allocation_count() + 6);
  const PayoutRef ref = replay_payout(tape, 1, 0);
  EXPECT_EQ(collect_winnings(), 0);
  EXPECT_EQ(machineState.winnings, 0);
  // The coin lands either way.
  EXPECT_TRUE(sprite_pixels_of(lowerPanelSprite) == panel_with(picture_d_panel(), ref.coins));
  EXPECT_EQ(pc::rand(), tape[ref.randUsed]) << "the same random numbers are drawn";
  return seen;
}

TEST_F(PayoutTest, CoinFlashesOverItsSavedBackground) { EXPECT_TRUE(payout_flashes(m, false)); }

TEST_F(PayoutTest, WithoutBackgroundBufferTheCoinLandsWithoutFlash) { EXPECT_FALSE(payout_flashes(m, true)); }

TEST_F(PayoutTest, FlashAndItsEraseLeaveNoTrace) {
  // A coin flashing over coins already in the tray puts back exactly what was under it.
  machineState.trayFilled = 1;
  for (int k = 0; k < 3; ++k) {
    machineState.winnings = 40;
    machineState.speedDelay = 0;
    const std::vector<uint8_t> panel = sprite_pixels_of(lowerPanelSprite);
    const std::vector<int> tape = rand_tape(500 + k, 20000);
    const PayoutRef ref = replay_payout(tape, 40, machineState.trayLevel);
    collect_winnings();
    EXPECT_TRUE(sprite_pixels_of(lowerPanelSprite) == panel_with(panel, ref.coins)) << "payout " << k;
  }
}

}  // namespace
