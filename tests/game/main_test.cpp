// The program's entry: command line and help text, the main loop's dispatch and lamp rule, the
// exit sequence, closing the window and the exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/machine.h"
#include "game/main.h"
#include "game/statistics.h"
#include "gfx/palette.h"
#include "platform/headless_host.h"
#include "support/game_controls.h"
#include "support/game_fixtures.h"
#include "support/test_folder.h"
#include "support/test_pictures.h"

namespace {

using pc::Clocks;
using pc::clocks_from_ms;

using gametest::CLOSING_LINE;
using gametest::COLLECT;
using gametest::Point;
using gametest::QUIT;
using gametest::report;
using gametest::shows_sheet_member;
using gametest::SPIN;

constexpr Clocks TIMER_TICK = 65536;

const std::string HELP_TEXT =
    "\nKarmu versio 1.0  (C) 1997 Karmu-pelit\n"
    "Parametrit:  /? --> T\x84m\x84 opasteruutu\n"
    "             /G --> Ei aloituslogoa eik\x84 musiikkia\n"
    "             /M --> Ei musiikkia alkukuvan aikana\n"
    "                    (Valitse t\x84m\x84 jos musiikki toistuu eritt\x84in huonosti)\n\n";

// This file's own points on line 0's button and the coin slots: other points inside the same hot
// rectangles as the shared ones.
constexpr Point LINE0 = {30, 180};
constexpr Point COIN5 = {234, 20};
constexpr Point COIN1 = {276, 20};

// A folder with every picture and the sample file, and a machine to play in it.
class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    testpic::write_test_files(folder.path());
    m.pc().files().set_working_folder(folder.path());
    m.set_time_limit(static_cast<Clocks>(600) * pc::PIT_HZ);
  }
  void click(Point p) { m.then_click(p.x, p.y); }
  int play(std::vector<std::string> args = {"/G"}) { return m.run_program(karmu_main, args); }
  bool ended_in_text_mode() { return m.pc().vga().mode() == 3; }

  TestFolder folder;
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
};

// ---- command line ----------------------------------------------------------------------------------

TEST(CommandLine, HelpTextByteForByte) {
  for (std::vector<std::string> args : {std::vector<std::string>{"/?"}, {"/?", "/G"}}) {
    TestFolder folder;
    testpic::write_test_files(folder.path());
    pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
    m.pc().files().set_working_folder(folder.path());
    m.pc().trace().set_enabled(true);
    EXPECT_EQ(m.run_program(karmu_main, args), 0);
    EXPECT_EQ(m.pc().runtime().console_output(), HELP_TEXT);
    EXPECT_EQ(m.pc().runtime().console_errors(), "");
    EXPECT_EQ(m.pc().vga().mode(), 3);
    for (const pc::TraceEntry& e : m.pc().trace().entries()) {
      EXPECT_FALSE(e.kind == pc::TraceEntry::INT_CALL) << "INT " << e.a << " AX " << e.b;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "karmu.til"));
  }
  // The same machine does trace the mode set of a game.
  TestFolder folder;
  testpic::write_test_files(folder.path());
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  m.pc().trace().set_enabled(true);
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(m.run_program(karmu_main, {"/G"}), 0);
  bool modeSet = false;
  for (const pc::TraceEntry& e : m.pc().trace().entries()) modeSet = modeSet || (e.kind == pc::TraceEntry::INT_CALL && e.a == 0x10);
  EXPECT_TRUE(modeSet);
}

struct SwitchCase {
  std::vector<std::string> args;
  uint8_t introMode;
};

// Without pictures start-up ends at the first picture it reads: the intro picture unless the
// intro is skipped.
TEST(CommandLine, Switches) {
  const SwitchCase cases[] = {
      {{}, 0},           {{"/M"}, 1},        {{"/m"}, 1},      {{"/G"}, 2},     {{"/g"}, 2},
      {{"/Gx"}, 0},      {{"/G "}, 0},       {{"/MG"}, 0},     {{"/?x"}, 0},    {{"/"}, 0},
      {{""}, 0},         {{"-G"}, 0},        {{"G"}, 0},       {{"x", "/G"}, 0}, {{"/g", "/m"}, 2},
      {{"/m", "/G"}, 1}, {{"/M", "/?"}, 1},
  };
  for (const SwitchCase& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += "[" + a + "]";
    TestFolder folder;
    pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
    m.pc().files().set_working_folder(folder.path());
    EXPECT_EQ(m.run_program(karmu_main, c.args), 2) << name;
    EXPECT_EQ(machineState.introMode, c.introMode) << name;
    EXPECT_EQ(m.pc().runtime().console_output(),
              c.introMode == 2 ? "File KARMU_B.PCX not found!\n" : "File KARMU_E.PCX not found!\n")
        << name;
    EXPECT_EQ(m.pc().vga().mode(), 3) << name;
  }
}

TEST(CommandLine, NoMouseDriverEndsWithStatusOne) {
  TestFolder folder;
  testpic::write_test_files(folder.path());
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  m.pc().mouse().set_present(false);
  EXPECT_EQ(m.run_program(karmu_main, {"/G"}), 1);
  EXPECT_EQ(m.pc().runtime().console_output(), "Microsoft mousedriver not found!\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "karmu.til"));
}

// ---- ending the game ---------------------------------------------------------------------------------

TEST_F(MainLoop, EscEndsTheGame) {
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(play(), 0);
  EXPECT_TRUE(ended_in_text_mode());
  EXPECT_FALSE(m.pc().mouse().pointer_visible());
  EXPECT_EQ(m.pc().runtime().console_output(), report(0, 0, 0, 0, 0, 0) + CLOSING_LINE);
  EXPECT_EQ(folder.read("karmu.til"), "0\r\n0\r\n0\r\n(dpros=8)\r\n");
}

// With the intro. The test's music is half a second long and ends by itself; the colour cycling
// without music is ended by an Esc. The Esc after that ends the game.
TEST_F(MainLoop, IntroThenEsc) {
  struct Case {
    std::vector<std::string> args;
    uint8_t introMode;
    bool escDuringIntro;
  };
  for (const Case& c : {Case{{}, 0, false}, Case{{"/M"}, 1, true}, Case{{"/m", "/G"}, 1, true}}) {
    pc::HeadlessHost mm{pc::SpeakerHistory::WHOLE_RUN};
    mm.pc().files().set_working_folder(folder.path());
    mm.set_time_limit(static_cast<Clocks>(600) * pc::PIT_HZ);
    // The colour cycling polls no input that the script can see: the Esc that ends it goes on
    // the timeline, well after the intro picture has faded in.
    if (c.escDuringIntro) mm.key_at(static_cast<Clocks>(5) * pc::PIT_HZ, pc::SC_ESC);
    mm.then_key(pc::SC_ESC);
    EXPECT_EQ(mm.run_program(karmu_main, c.args), 0);
    EXPECT_EQ(mm.script_left(), 0u);
    EXPECT_EQ(machineState.introMode, c.introMode);
    // Up to 800 ticks of cycling would take 44 s.
    EXPECT_LT(mm.now(), static_cast<Clocks>(15) * pc::PIT_HZ);
    EXPECT_EQ(mm.pc().runtime().console_output(), report(0, 0, 0, 0, 0, 0) + CLOSING_LINE);
  }
}

TEST_F(MainLoop, QuitButtonEndsTheGame) {
  click(COIN5);
  click(QUIT);
  EXPECT_EQ(play(), 0);
  EXPECT_TRUE(ended_in_text_mode());
  EXPECT_FALSE(m.pc().mouse().pointer_visible());
  EXPECT_EQ(m.pc().runtime().console_output(), report(5, 5, 0, 0, 0, 0) + CLOSING_LINE);
  EXPECT_EQ(folder.read("karmu.til"), "5\r\n0\r\n0\r\n(dpros=8)\r\n");
}

// The exit sequence: a 1000 Hz beep of speedDelay / 2 + 10 ms, then the fade to black, then text
// mode.
TEST_F(MainLoop, ExitSequenceBeepsFadesAndReturnsToTextMode) {
  Clocks escAt = 0;
  m.then([&](pc::HeadlessHost& m) {
    escAt = m.now();
    m.key_at(m.now(), pc::SC_ESC);
  });
  EXPECT_EQ(play(), 0);
  const int16_t beepMs = static_cast<int16_t>(machineState.speedDelay / 2 + 10);
  const uint32_t beepCount = pc::PIT_HZ / 1000;
  const std::vector<pc::SpeakerState>& speaker = m.pc().speaker().timeline();
  size_t beeps = 0;
  for (size_t i = 0; i < speaker.size(); ++i) {
    if (speaker[i].time < escAt || !speaker[i].connected || speaker[i].count != beepCount) continue;
    ++beeps;
    ASSERT_LT(i + 1, speaker.size());
    const double ms = pc::ms_from_clocks(speaker[i + 1].time - speaker[i].time);
    EXPECT_NEAR(ms, beepMs, 1.0);
  }
  EXPECT_EQ(beeps, 1u);
  EXPECT_TRUE(ended_in_text_mode());
}

// ---- coins --------------------------------------------------------------------------------------------

TEST_F(MainLoop, CoinsAddToCreditsAndMoneyIn) {
  click(COIN5);
  click(COIN1);
  click(COIN1);
  m.then([](pc::HeadlessHost&) {
    EXPECT_EQ(machineState.credits, 7);
    EXPECT_EQ(machineState.moneyIn, 7);
    EXPECT_EQ(machineState.lampCount, 5);
  });
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(m.pc().runtime().console_output(), report(7, 7, 0, 0, 0, 0) + CLOSING_LINE);
  EXPECT_EQ(m.script_left(), 0u);
}

// The tones the speaker sounded in [from, to): frequency and length in clocks.
struct Tone {
  uint32_t hz;
  Clocks start, end;
};
std::vector<Tone> tones(const pc::HeadlessHost& m, Clocks from, Clocks to) {
  std::vector<Tone> out;
  const std::vector<pc::SpeakerState>& speaker = m.pc().speaker().timeline();
  for (size_t i = 0; i + 1 < speaker.size(); ++i) {
    const pc::SpeakerState& st = speaker[i];
    if (st.time >= from && st.time < to && st.connected && st.gate && st.count > 0) {
      out.push_back({pc::PIT_HZ / st.count, st.time, speaker[i + 1].time});
    }
  }
  return out;
}

// The counters show three digits: a coin that would take the credits past 999 is refused with a
// tone up to the next 5-tick boundary, and counts nowhere.
TEST_F(MainLoop, CoinPast999IsRefused) {
  struct Step {
    int16_t creditsBefore;  // -1: as the previous step left them
    Point slot;
    int16_t creditsAfter;
    int32_t moneyInAfter;
    bool refused;
  };
  const Step steps[] = {
      {994, COIN5, 999, 5, false},
      {-1, COIN1, 999, 5, true},
      {-1, COIN5, 999, 5, true},
      {995, COIN5, 995, 5, true},
      {-1, COIN1, 996, 6, false},
      {998, COIN1, 999, 7, false},
  };
  for (const Step& step : steps) {
    auto from = std::make_shared<Clocks>(0);
    // The frames the slot shows, every millisecond from the step's start (-1: none of the four).
    auto frames = std::make_shared<std::vector<int>>();
    m.then([step, from](pc::HeadlessHost& m) {
      if (step.creditsBefore >= 0) machineState.credits = step.creditsBefore;
      *from = m.now();
    });
    // The click, with the slot watched until its animation and tone are over.
    m.then([step, frames](pc::HeadlessHost& m) {
      gametest::press(m, step.slot);
      const bool five = step.slot.x == COIN5.x;
      for (int ms = 0; ms < 1200; ++ms) {
        m.at(m.now() + clocks_from_ms(ms), [five, frames](pc::HeadlessHost& hm) {
          int frame = -1;
          for (int f = 0; f < 4 && frame < 0; ++f)
            if (shows_sheet_member(hm, five ? "coin5SlotFrames" : "coin1SlotFrames", f, five ? 222 : 264, five ? 12 : 13))
              frame = f;
          if (frames->empty() || frames->back() != frame) frames->push_back(frame);
        });
      }
    });
    m.then([step, from, frames](pc::HeadlessHost& m) {
      EXPECT_EQ(machineState.credits, step.creditsAfter);
      EXPECT_EQ(machineState.moneyIn, step.moneyInAfter);
      // A refused coin still goes through the slot: the three frames of its way in, drawn with the
      // pointer hidden (while it is shown it covers part of the slot).
      std::vector<int> shown;
      for (int f : *frames)
        if (f >= 0 && (shown.empty() || shown.back() != f)) shown.push_back(f);
      const std::vector<int> tail(shown.end() - std::min<size_t>(3, shown.size()), shown.end());
      EXPECT_EQ(tail, (std::vector<int>{1, 2, 3}));
      const std::vector<Tone> heard = tones(m, *from, m.now());
      ASSERT_FALSE(heard.empty());
      EXPECT_EQ(heard[0].hz, 1000u);
      if (step.refused) {
        // One tone and no rattle; it stops right after a tick whose number is a multiple of 5.
        ASSERT_EQ(heard.size(), 1u);
        const Clocks tick = heard[0].end / TIMER_TICK;
        EXPECT_EQ(tick % 5, 0u);
        EXPECT_LT(heard[0].end - tick * TIMER_TICK, TIMER_TICK / 16);
        EXPECT_GT(heard[0].end - heard[0].start, clocks_from_ms(1));
      } else {
        // The rattle of a coin falling in: a 4 ms click, then many short tones.
        EXPECT_NEAR(pc::ms_from_clocks(heard[0].end - heard[0].start), 4.0, 0.5);
        EXPECT_GT(heard.size(), 10u);
      }
    });
  }
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(m.script_left(), 0u);
  EXPECT_EQ(m.pc().runtime().console_output().substr(0, 40), report(7, 7, 0, 0, 0, 0).substr(0, 40));
}

// ---- one pass -------------------------------------------------------------------------------------------

// Esc read at the start of a pass ends the game only after that pass: a button clicked in the same
// pass is still handled. Here both arrive while the 5 mk slot animates, so the next pass reads the
// Esc and finds the 1 mk slot pressed.
TEST_F(MainLoop, ButtonAndEscInTheSamePass) {
  m.then([](pc::HeadlessHost& m) {
    const Clocks t = m.now();
    m.mouse_screen_at(t, COIN5.x, COIN5.y, 1);
    m.mouse_screen_at(t + clocks_from_ms(60), COIN5.x, COIN5.y, 0);
    // The slot's animation takes at least two 3-tick waits after the release.
    m.key_at(t + clocks_from_ms(100), pc::SC_ESC);
    m.mouse_screen_at(t + clocks_from_ms(110), COIN1.x, COIN1.y, 1);
    m.mouse_screen_at(t + clocks_from_ms(1500), COIN1.x, COIN1.y, 0);
  });
  m.then([](pc::HeadlessHost&) { ADD_FAILURE() << "the game went on after Esc"; });
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(machineState.credits, 6);
  EXPECT_EQ(m.pc().runtime().console_output(), report(6, 6, 0, 0, 0, 0) + CLOSING_LINE);
}

// Keys other than Esc are read and mean nothing, an extended key too (its two halves, 0 and the
// scan code, are read in two passes): the game goes on and the next click is handled.
TEST_F(MainLoop, OtherKeysAreReadAndIgnored) {
  for (uint16_t key : {uint16_t{pc::SC_SPACE}, uint16_t{pc::SC_A}, uint16_t{pc::SC_UP}, uint16_t{pc::SC_ENTER},
                       uint16_t{pc::SC_DOWN}, uint16_t{pc::SC_1}}) {
    m.then_key(key);
  }
  click(COIN1);
  m.then([](pc::HeadlessHost& m) {
    EXPECT_EQ(machineState.credits, 1);
    EXPECT_EQ(m.pc().vga().mode(), 0x13);
  });
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(m.script_left(), 0u);
  EXPECT_EQ(m.pc().runtime().console_output(), report(1, 1, 0, 0, 0, 0) + CLOSING_LINE);
}

std::array<uint8_t, 3> dac_entry(const pc::HeadlessHost& m, int i) {
  return {m.pc().vga().dac()[i * 3], m.pc().vga().dac()[i * 3 + 1], m.pc().vga().dac()[i * 3 + 2]};
}
std::array<uint8_t, 3> base_entry(int i) {
  return {basePalette.rgb[i * 3], basePalette.rgb[i * 3 + 1], basePalette.rgb[i * 3 + 2]};
}

// Schedules a click on `p` early in the next 8-tick period in which the bet lamp (lamp 5) is lit,
// and records whether it was lit when the button went down.
void click_while_bet_lamp_lit(pc::HeadlessHost& m, Point p, std::shared_ptr<bool> litAtPress) {
  const Clocks period = 8 * TIMER_TICK;
  // The lamp flips at every period boundary while it blinks; pick the boundary that lights it.
  Clocks boundary = (m.now() / period + 1) * period;
  if (machineState.lampPhase[5] < 0) {
    // It is dark now: the next boundary lights it.
  } else {
    boundary += period;
  }
  const Clocks press = boundary + TIMER_TICK;
  m.at(press, [litAtPress](pc::HeadlessHost& m) {
    *litAtPress = machineState.lampPhase[5] > 0 && dac_entry(m, BET_LAMP) != base_entry(BET_LAMP);
  });
  m.mouse_screen_at(press, p.x, p.y, 1);
  m.mouse_screen_at(press + clocks_from_ms(60), p.x, p.y, 0);
}

// The lamp rule of every pass: 6 lamps while a line is bet, 5 with money in the machine, else 0;
// the bet lamp is put back to its own colour when no line remains bet.
TEST_F(MainLoop, LampRuleAndBetLampRestored) {
  auto lit = std::make_shared<bool>(false);
  click(COIN1);
  m.then([](pc::HeadlessHost&) { EXPECT_EQ(machineState.lampCount, 5); });
  click(LINE0);
  m.then([](pc::HeadlessHost&) {
    EXPECT_EQ(machineState.credits, 0);
    EXPECT_EQ(machineState.lampCount, 6);
  });
  // Unbet while the bet lamp is lit: it goes back to its base colour and 6 drops to 5.
  m.then([lit](pc::HeadlessHost& m) { click_while_bet_lamp_lit(m, LINE0, lit); });
  m.then([lit](pc::HeadlessHost& m) {
    EXPECT_TRUE(*lit) << "the bet lamp was not lit before the unbet";
    EXPECT_EQ(machineState.lineBets[0], -1);
    EXPECT_EQ(machineState.lampCount, 5);
    EXPECT_EQ(dac_entry(m, BET_LAMP), base_entry(BET_LAMP));
  });
  // Bet the last mark and spin while the bet lamp is lit: with no money left and the bets
  // cleared, 6 drops to 0 and the bet lamp is back to its colour.
  click(LINE0);
  auto litAtSpin = std::make_shared<bool>(false);
  m.then([litAtSpin](pc::HeadlessHost& m) { click_while_bet_lamp_lit(m, SPIN, litAtSpin); });
  m.then([litAtSpin](pc::HeadlessHost& m) {
    EXPECT_TRUE(*litAtSpin);
    for (int8_t bet : machineState.lineBets) EXPECT_EQ(bet, -1);
    ASSERT_EQ(machineState.winnings, 0) << "this start time was chosen for a spin that does not win";
    EXPECT_EQ(machineState.lampCount, 0);
    EXPECT_EQ(dac_entry(m, BET_LAMP), base_entry(BET_LAMP));
  });
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(m.script_left(), 0u);
}

// ---- collecting ----------------------------------------------------------------------------------------

// A collect adds the winnings to the money out; one that cannot get its screen buffer pays
// nothing and takes them back.
TEST_F(MainLoop, CollectWithoutScreenBufferCountsNothing) {
  m.then([](pc::HeadlessHost& m) {
    machineState.winnings = 7;
    // Room for the button pictures' work copies, not for a whole screen.
    m.pc().heap().set_budget(m.pc().heap().used() + 20000);
  });
  click(COLLECT);
  m.then([](pc::HeadlessHost& m) {
    EXPECT_EQ(machineState.winnings, 7);
    EXPECT_EQ(machineState.moneyOut, 0);
    m.pc().heap().set_budget(655360);
  });
  click(COLLECT);
  m.then_key(pc::SC_SPACE);  // ends the wait at the tray
  m.then([](pc::HeadlessHost&) {
    EXPECT_EQ(machineState.winnings, 0);
    EXPECT_EQ(machineState.moneyOut, 7);
  });
  // Collecting nothing adds nothing.
  click(COLLECT);
  m.then_key(pc::SC_SPACE);
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(m.script_left(), 0u);
  EXPECT_EQ(m.pc().runtime().console_output(), report(0, 0, 7, 7, 0, 0) + CLOSING_LINE);
}

// ---- closing the window -------------------------------------------------------------------------------

TEST_F(MainLoop, CloseDuringPlayEndsLikeQuit) {
  click(COIN5);
  click(COIN1);
  m.then_close();
  EXPECT_EQ(play(), 0);
  EXPECT_TRUE(ended_in_text_mode());
  EXPECT_EQ(m.pc().runtime().console_output(), report(6, 6, 0, 0, 0, 0) + CLOSING_LINE);
  EXPECT_EQ(folder.read("karmu.til"), "6\r\n0\r\n0\r\n(dpros=8)\r\n");
  EXPECT_EQ(pc::speaker_level_at(m.pc().speaker().timeline(), m.now()), 0);
}

// Closing at any moment, from the first service call on, ends with status 0 in text mode with the
// report, and keeps the money put in.
TEST_F(MainLoop, CloseAtAnyMoment) {
  for (double ms : {0.0, 1.0, 30.0, 200.0, 1000.0, 2500.0, 5000.0}) {
    for (std::vector<std::string> args : {std::vector<std::string>{"/G"}, {"/M"}, {}}) {
      TestFolder f;
      testpic::write_test_files(f.path());
      pc::InterruptHandler biosTimer;
      {
        pc::HeadlessHost fresh{pc::SpeakerHistory::WHOLE_RUN};
        biosTimer = fresh.pc().pic().vector(pc::VECTOR_TIMER).handler;
      }
      pc::HeadlessHost mm{pc::SpeakerHistory::WHOLE_RUN};
      mm.pc().files().set_working_folder(f.path());
      mm.set_time_limit(static_cast<Clocks>(120) * pc::PIT_HZ);
      mm.close_at(clocks_from_ms(ms));
      const std::string name = std::to_string(ms) + " ms, " + (args.empty() ? "no switch" : args[0]);
      EXPECT_EQ(mm.run_program(karmu_main, args), 0) << name;
      EXPECT_EQ(mm.pc().vga().mode(), 3) << name;
      EXPECT_EQ(mm.pc().runtime().console_output(), report(0, 0, 0, 0, 0, 0) + CLOSING_LINE) << name;
      EXPECT_EQ(f.read("karmu.til"), "0\r\n0\r\n0\r\n(dpros=8)\r\n") << name;
      EXPECT_EQ(pc::speaker_level_at(mm.pc().speaker().timeline(), mm.now()), 0) << name;
      // Also a close in the middle of the intro music leaves the timer as it was.
      EXPECT_EQ(mm.pc().pic().vector(pc::VECTOR_TIMER).handler, biosTimer) << name;
      EXPECT_EQ(mm.pc().pic().mask(), 0) << name;
      EXPECT_EQ(mm.pc().pit().count(0), 65536u) << name;
      EXPECT_EQ(mm.pc().speaker().port61() & 3, 0) << name;
    }
  }
}

// ---- the statistics file at the end of a game ------------------------------------------------------------

// The game ends as usual, report and closing line included, but with a status of its own.
TEST_F(MainLoop, StatisticsThatCannotBeWrittenEndWithTheirOwnStatus) {
  folder.write("karmu.til", "100\r\n80\r\n79\r\n(dpros=8)\r\n");
  click(COIN5);
  m.then([](pc::HeadlessHost& m) { m.pc().files().set_write_fault(0, false); });
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(play(), STATUS_STATISTICS_NOT_SAVED);
  EXPECT_EQ(STATUS_STATISTICS_NOT_SAVED, 4);
  EXPECT_EQ(folder.read("karmu.til"), "100\r\n80\r\n79\r\n(dpros=8)\r\n");
  EXPECT_EQ(m.pc().runtime().console_errors(),
            "karmu: cannot write the statistics file karmu.til: no space left on device\n");
  EXPECT_EQ(m.pc().runtime().console_output(), report(5, 105, 0, 80, 0, 76) + CLOSING_LINE);
}

// A close that comes during the exit sequence, however late, even in the middle of saving, still
// leaves the run's money in the file exactly once, and the game ends with status 0 in text mode.
TEST_F(MainLoop, CloseDuringTheExitSequenceStillSavesTheRun) {
  click(COIN5);
  Clocks escape = 0;
  m.then([&escape](pc::HeadlessHost& h) {
    escape = h.now();
    h.key_at(h.now(), pc::SC_ESC);
  });
  ASSERT_EQ(play(), 0);
  const Clocks end = m.now();
  // From the Esc key on, every few milliseconds, and every clock over the mode set and the statistics.
  std::vector<Clocks> moments;
  for (Clocks t = escape; t < end - 300; t += clocks_from_ms(25)) moments.push_back(t);
  for (Clocks t = end - 300; t <= end; ++t) moments.push_back(t);
  for (Clocks t : moments) {
    TestFolder f;
    testpic::write_test_files(f.path());
    pc::HeadlessHost mm;
    mm.pc().files().set_working_folder(f.path());
    mm.then_click(COIN5.x, COIN5.y);
    // Scheduled with the key, as a pending event holds the script back.
    mm.then([t](pc::HeadlessHost& h) {
      h.key_at(h.now(), pc::SC_ESC);
      h.close_at(t);
    });
    EXPECT_EQ(mm.run_program(karmu_main, {"/G"}), 0) << t;
    EXPECT_EQ(mm.pc().vga().mode(), 3) << t;
    EXPECT_EQ(f.read("karmu.til"), "5\r\n0\r\n0\r\n(dpros=8)\r\n") << t;
  }
}

TEST_F(MainLoop, CrashWhileWritingTheStatisticsKeepsTheOldFile) {
  folder.write("karmu.til", "100\r\n80\r\n79\r\n(dpros=8)\r\n");
  click(COIN5);
  m.then([](pc::HeadlessHost& m) { m.pc().files().set_write_fault(6, true); });
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(play(), pc::STATUS_CRASHED);
  EXPECT_EQ(folder.read("karmu.til"), "100\r\n80\r\n79\r\n(dpros=8)\r\n");
}

// ---- the spin ------------------------------------------------------------------------------------------

// After every spin the bets are cleared and the line buttons drawn unlit, whether or not a line
// was bet; without a win there is no wait.
TEST_F(MainLoop, SpinClearsTheBetsAndUnlightsTheButtons) {
  click(COIN5);
  click(LINE0);
  m.then_click(30 + 43 * 3, 180);
  m.then([](pc::HeadlessHost& m) {
    EXPECT_TRUE(shows_sheet_member(m, "buttonLitSprites", 0, 14, 174));
    // (The pointer is still over button 3: its left lamp box instead.)
    EXPECT_EQ(m.pc().vga().memory()[152 * 320 + 30], 12);
    EXPECT_EQ(m.pc().vga().memory()[116 * 320 + 30], 32);  // line 0's left lamp box, lit
  });
  click(SPIN);
  m.then([](pc::HeadlessHost& m) {
    ASSERT_EQ(machineState.winnings, 0) << "this start time was chosen for a spin that does not win";
    for (int8_t bet : machineState.lineBets) EXPECT_EQ(bet, -1);
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(shows_sheet_member(m, "buttonUpSprites", k, 14 + 43 * k, 174)) << k;
    EXPECT_EQ(m.pc().vga().memory()[116 * 320 + 30], 240);  // unlit: the win lamp colour of line 0
    EXPECT_EQ(machineState.credits, 3);
  });
  // A spin with no line bet: nothing waits, the next click is handled.
  click(SPIN);
  click(COIN1);
  m.then([](pc::HeadlessHost&) {
    EXPECT_EQ(machineState.credits, 4);
    for (int8_t bet : machineState.lineBets) EXPECT_EQ(bet, -1);
  });
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(m.script_left(), 0u);
}

// What the watch over a winning spin saw.
struct WinWatch {
  Clocks winAt = 0;          // when the win had been counted up
  bool stillWaiting = false; // the wait went on after the right button and both buttons
  bool lampLit = false;      // a winning line's lamp was seen brightened during the wait
  bool litAtPress = false;   // ... and when the left button went down
};

bool win_lamp_lit(const pc::HeadlessHost& m) {
  for (int k = 0; k < 5; ++k) {
    if (machineState.winLines[k] > 0 && dac_entry(m, WIN_LAMP_FIRST + k) != base_entry(WIN_LAMP_FIRST + k)) {
      return true;
    }
  }
  return false;
}

// Looks every 50 ms whether the win has been counted up; then presses the right button, both
// buttons and finally the left button alone over the 1 mk slot.
void watch_for_win(pc::HeadlessHost& m, std::shared_ptr<WinWatch> watch) {
  if (machineState.winnings == 0) {
    m.at(m.now() + clocks_from_ms(50), [watch](pc::HeadlessHost& m) { watch_for_win(m, watch); });
    return;
  }
  const Clocks w = m.now();
  watch->winAt = w;
  m.mouse_screen_at(w + clocks_from_ms(200), COIN1.x, COIN1.y, 2);
  m.mouse_screen_at(w + clocks_from_ms(500), COIN1.x, COIN1.y, 0);
  m.mouse_screen_at(w + clocks_from_ms(700), COIN1.x, COIN1.y, 3);
  m.mouse_screen_at(w + clocks_from_ms(900), COIN1.x, COIN1.y, 0);
  for (int ms = 100; ms <= 1100; ms += 100) {
    m.at(w + clocks_from_ms(ms), [watch](pc::HeadlessHost& m) {
      if (win_lamp_lit(m)) watch->lampLit = true;
      // The bets are cleared only after the wait.
      watch->stillWaiting = machineState.lineBets[0] == 1;
    });
  }
  // The left button goes down while a winning line's lamp is brightened, so that its colour has
  // to be put back.
  m.at(w + clocks_from_ms(1150), [watch](pc::HeadlessHost& m) {
    Clocks press = m.now();
    if (!win_lamp_lit(m)) press = (m.now() / (4 * TIMER_TICK) + 1) * (4 * TIMER_TICK) + TIMER_TICK;
    m.at(press, [watch](pc::HeadlessHost& m) { watch->litAtPress = win_lamp_lit(m); });
    m.mouse_screen_at(press, COIN1.x, COIN1.y, 1);
    m.mouse_screen_at(press + clocks_from_ms(100), COIN1.x, COIN1.y, 0);
  });
}

// After a win the machine blinks the winning lines' lamps, pausing speedDelay + 20 ms between
// calls, until the left button alone goes down; the right button, or both, do not end the wait.
// The wait ends on the press: the button still held over the 1 mk slot is the next pass's click.
TEST_F(MainLoop, WinWaitsForTheLeftButtonAlone) {
  m.pc().runtime().set_start_time(852076807);  // with all five lines bet the first spin wins
  m.pc().trace().set_enabled(true);
  click(COIN5);
  for (int k = 0; k < 5; ++k) m.then_click(30 + 43 * k, 180);
  auto watch = std::make_shared<WinWatch>();
  m.then([watch](pc::HeadlessHost& m) {
    const Clocks t = m.now();
    m.mouse_screen_at(t, SPIN.x, SPIN.y, 1);
    m.mouse_screen_at(t + clocks_from_ms(60), SPIN.x, SPIN.y, 0);
    // The wait after a win polls no input the script can see, so the clicks that end it are put
    // on the timeline once the win has been counted up.
    m.at(t + clocks_from_ms(50), [watch](pc::HeadlessHost& m) { watch_for_win(m, watch); });
  });
  m.then([watch](pc::HeadlessHost& m) {
    ASSERT_NE(watch->winAt, 0u);
    EXPECT_GT(machineState.lastWin, 0);
    EXPECT_TRUE(watch->stillWaiting) << "the right button or both buttons ended the wait";
    EXPECT_TRUE(watch->lampLit) << "no win lamp blinked";
    EXPECT_TRUE(watch->litAtPress);
    for (int8_t bet : machineState.lineBets) EXPECT_EQ(bet, -1);
    for (int i = WIN_LAMP_FIRST; i < WIN_LAMP_FIRST + 5; ++i) EXPECT_EQ(dac_entry(m, i), base_entry(i)) << i;
    // The press that ended the wait dropped a 1 mk coin in the next pass.
    EXPECT_EQ(machineState.credits, 1);
    EXPECT_EQ(machineState.moneyIn, 6);
    // The wait's pace.
    const uint16_t pause = static_cast<uint16_t>(machineState.speedDelay + 20);
    size_t pauses = 0;
    for (const pc::TraceEntry& e : m.pc().trace().entries()) {
      if (e.kind == pc::TraceEntry::DELAY && e.a == pause && e.time >= watch->winAt &&
          e.time < watch->winAt + clocks_from_ms(1100)) {
        ++pauses;
      }
    }
    EXPECT_NEAR(static_cast<double>(pauses), 1100.0 / pause, 1100.0 / pause * 0.1 + 2);
  });
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(m.script_left(), 0u);
}

}  // namespace
