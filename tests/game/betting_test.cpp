// Bets, coins and counters: the line bets and where their money comes from and goes back to, the
// line buttons and lamp boxes, the coin-slot animation in clock ticks, and the counters' digits.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game/betting.h"
#include "game/machine.h"
#include "game/sprites.h"
#include "gfx/palette.h"
#include "platform/headless_host.h"
#include "support/game_fixtures.h"

namespace {

using pc::Clocks;
using Digits = std::array<int, 3>;
using namespace gametest;

constexpr uint8_t BG = 7;  // no sprite pixel and no lamp colour has this value
constexpr Clocks TICK = 65536;

// The frame a coin slot shows (kind 0: the 5 mk slot), -1 when none of the four.
int slot_frame(const pc::HeadlessHost& m, int kind) {
  for (int f = 0; f < 4; ++f) {
    if (kind == 0 && shows_sheet_member(m, "coin5SlotFrames", f, 222, 12)) return f;
    if (kind != 0 && shows_sheet_member(m, "coin1SlotFrames", f, 264, 13)) return f;
  }
  return -1;
}

class BettingTest : public ::testing::Test {
 protected:
  // The machine with the sheet cut into the sprite tables and the screen cleared to BG.
  void SetUp() override { cut_test_sheet_and_clear(m, BG); }
  void TearDown() override { reset_sprite_tables(); }

  std::vector<uint8_t> screen() const { return std::vector<uint8_t>(m.pc().vga().memory(), m.pc().vga().memory() + 64000); }

  // The digit pictures a counter row shows (-1 where none of the eleven is).
  Digits counter(int row) const {
    Digits d{-1, -1, -1};
    const int xs[3] = {265, 278, 291};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k <= 10; ++k)
        if (shows_sheet_member(m, "digitSprites", k, xs[i], 85 + 31 * row)) d[i] = k;
    return d;
  }

  // 'L' lit, 'U' not bet, '-' nothing drawn, '?' anything else.
  char button(int line) const {
    const int x = 14 + 43 * line;
    if (shows_sheet_member(m, "buttonLitSprites", line, x, 174)) return 'L';
    if (shows_sheet_member(m, "buttonUpSprites", line, x, 174)) return 'U';
    for (int dy = 0; dy < 16; ++dy)
      for (int dx = 0; dx < 35; ++dx)
        if (m.pc().vga().memory()[(174 + dy) * 320 + x + dx] != BG) return '?';
    return '-';
  }

  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
};

// Where the two lamp boxes of each line lie and the colour they take when the line is bet.
struct Lamp {
  int leftTop, rightTop, litColour;
};
const Lamp LAMPS[5] = {{116, 116, 32}, {134, 134, 11}, {98, 98, 97}, {152, 80, 12}, {80, 152, 67}};

// A box of the given interior with a one-pixel outline around it.
void paint_box(std::vector<uint8_t>& s, int x1, int y1, int x2, int y2, uint8_t fill, uint8_t frame) {
  for (int y = y1 - 1; y <= y2 + 1; ++y)
    for (int x = x1 - 1; x <= x2 + 1; ++x)
      s[y * 320 + x] = (x < x1 || x > x2 || y < y1 || y > y2) ? frame : fill;
}

// ---- counters ----

TEST_F(BettingTest, CounterDigitsAtTheirPlaces) {
  struct Case {
    int16_t value;
    int16_t row;
    Digits want;
  };
  const Case cases[] = {
      {0, 0, {10, 10, 0}},   {7, 1, {10, 10, 7}},   {40, 2, {10, 4, 0}},   {100, 0, {1, 0, 0}},
      {999, 0, {9, 9, 9}},   {9, 1, {10, 10, 9}},   {10, 2, {10, 1, 0}},   {99, 0, {10, 9, 9}},
      {101, 1, {1, 0, 1}},   {555, 2, {5, 5, 5}},   {360, 1, {3, 6, 0}},
      // Beyond three digits the counter shows its largest value; nothing below zero can be shown.
      {1000, 1, {9, 9, 9}},  {1234, 0, {9, 9, 9}},  {32767, 2, {9, 9, 9}}, {-1, 0, {10, 10, 0}},
      {-100, 1, {10, 10, 0}}, {-32768, 2, {10, 10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value " + std::to_string(c.value) + ", row " + std::to_string(c.row));
    std::memset(m.pc().vga().memory(), BG, 64000);
    draw_counter(c.value, c.row);
    std::vector<uint8_t> want(64000, BG);
    const int xs[3] = {265, 278, 291};
    for (int i = 0; i < 3; ++i) paint_sheet_member(want, "digitSprites", c.want[i], xs[i], 85 + 31 * c.row);
    EXPECT_TRUE(same_screen(screen(), want));
    EXPECT_EQ(counter(c.row), c.want);
  }
}

// ---- line buttons and lamp boxes ----

TEST_F(BettingTest, LightAndUnlightDrawButtonAndBothLampBoxes) {
  for (int line = 0; line < 5; ++line) {
    for (bool lit : {true, false}) {
      SCOPED_TRACE("line " + std::to_string(line) + (lit ? " lit" : " unlit"));
      std::memset(m.pc().vga().memory(), BG, 64000);
      if (lit) {
        light_line_button(static_cast<int16_t>(line));
      } else {
        unlight_line_button(static_cast<int16_t>(line));
      }
      std::vector<uint8_t> want(64000, BG);
      paint_sheet_member(want, lit ? "buttonLitSprites" : "buttonUpSprites", line, 14 + 43 * line, 174);
      const uint8_t fill = static_cast<uint8_t>(lit ? LAMPS[line].litColour : 240 + line);
      const uint8_t frame = lit ? 22 : 27;
      paint_box(want, 11, LAMPS[line].leftTop, 59, LAMPS[line].leftTop + 8, fill, frame);
      paint_box(want, 220, LAMPS[line].rightTop, 229, LAMPS[line].rightTop + 8, fill, frame);
      EXPECT_TRUE(same_screen(screen(), want));
    }
  }
}

TEST_F(BettingTest, LineThreeLampsOfTheDescription) {
  light_line_button(3);
  const uint8_t* v = m.pc().vga().memory();
  EXPECT_EQ(v[152 * 320 + 11], 12);
  EXPECT_EQ(v[160 * 320 + 59], 12);
  EXPECT_EQ(v[151 * 320 + 10], 22);
  EXPECT_EQ(v[161 * 320 + 60], 22);
  EXPECT_EQ(v[80 * 320 + 220], 12);
  EXPECT_EQ(v[88 * 320 + 229], 12);
  EXPECT_EQ(v[79 * 320 + 219], 22);
  EXPECT_EQ(v[89 * 320 + 230], 22);
  unlight_line_button(3);
  EXPECT_EQ(v[156 * 320 + 30], 243);
  EXPECT_EQ(v[84 * 320 + 225], 243);
  EXPECT_EQ(v[151 * 320 + 30], 27);
  EXPECT_EQ(v[84 * 320 + 230], 27);
}

TEST_F(BettingTest, LineNumbersOutsideTheFiveDrawNothing) {
  for (int16_t line : {int16_t{-1}, int16_t{5}, int16_t{11}, int16_t{-32768}, int16_t{32767}}) {
    light_line_button(line);
    unlight_line_button(line);
  }
  EXPECT_TRUE(same_screen(screen(), std::vector<uint8_t>(64000, BG)));
}

// ---- bets ----

// One press of a line button: the line's code in pressedButton, then the bet operation.
void press_line(int k) {
  machineState.pressedButton = static_cast<int8_t>(k);
  toggle_line_bet();
}

TEST_F(BettingTest, BetsTakeCreditsFirstUntilNoneAreLeft) {
  machineState.credits = 3;
  for (int k = 0; k < 3; ++k) {
    press_line(k);
    EXPECT_EQ(machineState.lineBets[k], 1);
    EXPECT_EQ(machineState.credits, 2 - k);
    EXPECT_EQ(machineState.betSource, 0);
    EXPECT_EQ(button(k), 'L');
  }
  EXPECT_EQ(counter(0), (Digits{10, 10, 0}));
  const std::vector<uint8_t> before = screen();
  press_line(3);  // nothing left to bet with: only the click
  EXPECT_EQ(machineState.lineBets[3], -1);
  EXPECT_EQ(machineState.credits, 0);
  EXPECT_EQ(machineState.winnings, 0);
  EXPECT_TRUE(same_screen(screen(), before));
}

// The refund goes to where the latest bet of any line came from.
TEST_F(BettingTest, RefundFollowsTheSourceOfTheLatestBet) {
  machineState.credits = 1;
  machineState.winnings = 5;
  press_line(0);
  EXPECT_EQ(machineState.credits, 0);
  EXPECT_EQ(machineState.winnings, 5);
  EXPECT_EQ(machineState.betSource, 0);
  EXPECT_EQ(counter(0), (Digits{10, 10, 0}));
  press_line(1);
  EXPECT_EQ(machineState.credits, 0);
  EXPECT_EQ(machineState.winnings, 4);
  EXPECT_EQ(machineState.betSource, 1);
  EXPECT_EQ(counter(1), (Digits{10, 10, 4}));
  EXPECT_EQ(button(1), 'L');
  press_line(0);  // unbet: back to the winnings, although line 0 was bet from the credits
  EXPECT_EQ(machineState.lineBets[0], -1);
  EXPECT_EQ(machineState.lineBets[1], 1);
  EXPECT_EQ(machineState.credits, 0);
  EXPECT_EQ(machineState.winnings, 5);
  EXPECT_EQ(counter(1), (Digits{10, 10, 5}));
  EXPECT_EQ(counter(0), (Digits{10, 10, 0}));
  EXPECT_EQ(button(0), 'U');
  EXPECT_EQ(m.pc().vga().memory()[120 * 320 + 30], 240);  // line 0's left lamp box unlit
}

TEST_F(BettingTest, UnbetRightAfterABetRestoresTheCounter) {
  struct Case {
    int16_t credits, winnings;
    int row;
    Digits shown;
  };
  const Case cases[] = {
      {57, 0, 0, {10, 5, 7}},   {100, 3, 0, {1, 0, 0}}, {1, 0, 0, {10, 10, 1}},
      {0, 10, 1, {10, 1, 0}},   {0, 1, 1, {10, 10, 1}}, {0, 1000, 1, {9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("credits " + std::to_string(c.credits) + ", winnings " + std::to_string(c.winnings));
    reset_machine_state();
    machineState.credits = c.credits;
    machineState.winnings = c.winnings;
    std::memset(m.pc().vga().memory(), BG, 64000);
    draw_counter(c.row == 0 ? c.credits : c.winnings, static_cast<int16_t>(c.row));
    press_line(4);
    EXPECT_EQ(machineState.lineBets[4], 1);
    EXPECT_EQ(button(4), 'L');
    EXPECT_EQ(m.pc().vga().memory()[84 * 320 + 30], 67);  // line 4's left box, lit
    press_line(4);
    EXPECT_EQ(machineState.lineBets[4], -1);
    EXPECT_EQ(machineState.credits, c.credits);
    EXPECT_EQ(machineState.winnings, c.winnings);
    EXPECT_EQ(counter(c.row), c.shown);
    EXPECT_EQ(button(4), 'U');
    EXPECT_EQ(m.pc().vga().memory()[84 * 320 + 30], 244);
    EXPECT_EQ(m.pc().vga().memory()[79 * 320 + 30], 27);
  }
}

TEST_F(BettingTest, NothingToBetWithOnlyClicks) {
  m.pc().trace().set_enabled(true);
  press_line(2);
  EXPECT_EQ(machineState.lineBets[2], -1);
  EXPECT_TRUE(same_screen(screen(), std::vector<uint8_t>(64000, BG)));
  // The 300 Hz tone still sounds for the length of the operation.
  std::vector<pc::TraceEntry> outs;
  for (const auto& e : m.pc().trace().entries())
    if (e.kind == pc::TraceEntry::PORT_OUT) outs.push_back(e);
  ASSERT_GE(outs.size(), 5u);
  EXPECT_EQ(outs[0].a, pc::PORT_PIT_MODE);
  EXPECT_EQ(outs[1].b | (outs[2].b << 8), 1193182 / 300);
  EXPECT_EQ(outs[3].a, pc::PORT_SPEAKER_GATE);
  EXPECT_EQ(outs[3].b & 3, 3);
  EXPECT_EQ(outs.back().a, pc::PORT_SPEAKER_GATE);
  EXPECT_EQ(outs.back().b & 3, 0);
}

// The tone starts before the pointer is hidden and stops after it is shown again; the drawing
// happens in between.
TEST_F(BettingTest, ToneAndPointerBracketTheBet) {
  machineState.credits = 2;
  m.pc().trace().set_enabled(true);
  press_line(1);
  std::vector<std::string> order;
  for (const auto& e : m.pc().trace().entries()) {
    if (e.kind == pc::TraceEntry::PORT_OUT && e.a == pc::PORT_SPEAKER_GATE) order.push_back((e.b & 3) == 3 ? "tone on" : "tone off");
    if (e.kind == pc::TraceEntry::INT_CALL && e.a == pc::INT_MOUSE) order.push_back("mouse " + std::to_string(e.b));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"tone on", "mouse 2", "mouse 1", "tone off"}));
  EXPECT_EQ(m.pc().speaker().port61() & 3, 0);
  EXPECT_EQ(button(1), 'L');
  EXPECT_EQ(counter(0), (Digits{10, 10, 1}));
}

// Only a line button's code names a line; any other code changes nothing.
TEST_F(BettingTest, CodesThatAreNoLineChangeNothing) {
  machineState.credits = 5;
  for (int code : {-1, 5, 6, 11, 127, -128}) {
    SCOPED_TRACE(code);
    press_line(code);
    EXPECT_EQ(machineState.credits, 5);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(machineState.lineBets[k], -1);
    EXPECT_TRUE(same_screen(screen(), std::vector<uint8_t>(64000, BG)));
  }
}

// ---- coin slots ----

// Frames 1, 2, 3 each held until the clock tick count divided by 3 next advances.
TEST(CoinSlot, FramesFollowThreeTickBoundaries) {
  for (int kind : {0, 1, 9}) {
    for (int start : {0, 1, 2, 3, 5}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", start tick " + std::to_string(start));
      pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
      cut_test_sheet_and_clear(m, BG);
      if (start > 0) m.pc().advance_to(static_cast<Clocks>(start) * TICK + 10);
      ASSERT_EQ(static_cast<int>(m.pc().runtime().bios_ticks()), start);

      const int b1 = 3 * (start / 3 + 1);
      const int b3 = b1 + 6;
      std::vector<int> seen;
      for (int k = start; k < b3; ++k) {
        m.at(static_cast<Clocks>(k) * TICK + TICK / 2,
             [&seen, kind](pc::HeadlessHost& mm) { seen.push_back(slot_frame(mm, kind)); });
      }
      m.pc().trace().set_enabled(true);
      animate_coin_slot(static_cast<uint8_t>(kind));
      EXPECT_EQ(static_cast<int>(m.pc().runtime().bios_ticks()), b3);
      EXPECT_LT(m.now() - static_cast<Clocks>(b3) * TICK, 200u);
      std::vector<int> want;
      for (int k = start; k < b3; ++k) want.push_back(k < b1 ? 1 : (k < b1 + 3 ? 2 : 3));
      EXPECT_EQ(seen, want);
      EXPECT_EQ(slot_frame(m, kind), 3);               // the last frame stays
      EXPECT_EQ(slot_frame(m, kind == 0 ? 1 : 0), -1);  // the other slot is left alone
      std::vector<uint16_t> calls;
      for (const auto& e : m.pc().trace().entries())
        if (e.kind == pc::TraceEntry::INT_CALL && e.a == pc::INT_MOUSE) calls.push_back(e.b);
      EXPECT_EQ(calls, (std::vector<uint16_t>{2, 1}));
      reset_sprite_tables();
    }
  }
}

// The panel lamps keep blinking during the animation.
TEST_F(BettingTest, CoinSlotKeepsTheLampsBlinking) {
  machineState.lampCount = 5;
  basePalette.rgb[3 * 248] = 1;
  basePalette.rgb[3 * 248 + 1] = 2;
  basePalette.rgb[3 * 248 + 2] = 3;
  animate_coin_slot(0);  // ticks 0..9: the lamp period of ticks 8..15 comes due at tick 9
  EXPECT_EQ(m.pc().vga().dac()[3 * 248], 16);
  EXPECT_EQ(m.pc().vga().dac()[3 * 248 + 1], 17);
  EXPECT_EQ(m.pc().vga().dac()[3 * 248 + 2], 18);
}

}  // namespace
