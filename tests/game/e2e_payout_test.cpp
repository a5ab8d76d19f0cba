// The whole game played on the headless host: the payout into the tray, the picture pages, and
// the end with the statistics file and the report.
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

TEST_F(Play, PayoutOfTwentyThreeMarks) {
  int win = 0;
  m.pc().runtime().set_start_time(start_time_winning(3, 23, &win));
  player.coins5(1);
  player.bet({0, 1, 2, 3, 4});
  player.spin();
  for (int left = 23 - win; left > 0;) {
    const int k = left < 4 ? left : 4;
    for (int i = 0; i < k; ++i) player.click(COIN1);
    for (int i = 0; i <= k; ++i) player.click(line_button(i));
    for (int i = 0; i <= k; ++i) player.click(line_button(i));
    left -= k;
  }
  int16_t before = -1;
  player.then([&before](pc::HeadlessHost& hm) {
    before = machineState.winnings;
    EXPECT_EQ(read_counter(hm.pc().vga().memory(), 116), 23);
  });
  Clocks collectAt = 0;
  player.then([&collectAt](pc::HeadlessHost& hm) { collectAt = hm.now(); });
  player.collect();
  Screen machineAfter;
  player.then([&machineAfter](pc::HeadlessHost& hm) { machineAfter = screen_of(hm); });
  // A second collect with nothing to pay shows the pile of the first.
  player.collect();
  player.click(QUIT);
  EXPECT_EQ(play(), 0);

  EXPECT_EQ(before, 23);
  ASSERT_EQ(seen->trayCounters.size(), 2u);
  EXPECT_EQ(seen->trayCounters[0], (std::vector<int>{18, 13, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(machineState.moneyOut, 23);
  EXPECT_EQ(machineState.winnings, 0);
  EXPECT_EQ(machineState.trayFilled, 1);
  EXPECT_EQ(read_counter(machineAfter.data(), 116), 0);
  // The coins: one rattle each, every one starting with its 4 ms click of 1000 Hz, after the
  // collect's own 1000 Hz beep. (A rattle's random tones last 0 or 1 ms.)
  int thousand = 0;
  const auto& timeline = m.pc().speaker().timeline();
  for (size_t i = 0; i < timeline.size(); ++i) {
    const auto& s = timeline[i];
    if (s.time < collectAt || s.time > collectAt + clocks_from_ms(6000)) continue;
    if (!(s.connected && s.gate && s.count == pc::PIT_HZ / 1000)) continue;
    const Clocks end = i + 1 < timeline.size() ? timeline[i + 1].time : m.now();
    thousand += end - s.time >= clocks_from_ms(3);
  }
  EXPECT_EQ(thousand, 1 + 11);
  // The pile across payouts: the second tray view shows the first payout's coins, not the empty
  // tray, and drops nothing.
  ASSERT_EQ(seen->trayAtEnd.size(), 2u);
  EXPECT_EQ(seen->trayCounters[1], (std::vector<int>{0})) << "the machine's winnings counter, now 0";
  EXPECT_TRUE(std::equal(seen->trayAtEnd[0].begin() + 93 * 320, seen->trayAtEnd[0].end(),
                         seen->trayAtEnd[1].begin() + 93 * 320));
  const std::vector<uint8_t> d = testpic::picture_pixels('D');
  EXPECT_FALSE(std::equal(d.begin() + 93 * 320, d.end(), seen->trayAtEnd[0].begin() + 93 * 320))
      << "the coins lie in the tray";
  EXPECT_EQ(m.pc().runtime().console_output(), report(5 + 23 - win, 5 + 23 - win, 23, 23, 2300 / (5 + 23 - win),
                                       2300 / (5 + 23 - win)) +
                                    CLOSING_LINE);
}

TEST_F(Play, PileGrowsAcrossTwoPayouts) {
  // Two wins, each collected: the second payout lands its coins onto the first pile.
  int64_t start = 0;
  for (int64_t t = BASE_TIME; t < BASE_TIME + 400 && start == 0; ++t) {
    if (first_spin_win(t) <= 0) continue;
    TestFolder f;
    testpic::write_test_files(f.path());
    pc::HeadlessHost mm{pc::SpeakerHistory::WHOLE_RUN};
    mm.pc().files().set_working_folder(f.path());
    mm.pc().runtime().set_start_time(t);
    auto s = std::make_shared<Seen>();
    Player p(mm, s);
    for (int round = 0; round < 2; ++round) {
      p.coins5(1);
      p.bet({0, 1, 2, 3, 4});
      p.spin();
      p.collect();
    }
    p.click(QUIT);
    if (mm.run_program(karmu_main, {"/G"}) == 0 && s->winsWaitedFor == 2) start = t;
  }
  ASSERT_NE(start, 0) << "no start time with two winning spins";
  m.pc().runtime().set_start_time(start);
  Screen trayBeforeSecond;
  for (int round = 0; round < 2; ++round) {
    player.coins5(1);
    player.bet({0, 1, 2, 3, 4});
    player.spin();
    if (round == 1) {
      // The tray as the second payout opens it, before its first coin lands.
      player.then([&trayBeforeSecond](pc::HeadlessHost& hm) {
        watch(
            hm, [] { return screenSave != nullptr; },
            [&trayBeforeSecond](pc::HeadlessHost& h) { trayBeforeSecond = screen_of(h); }, [] { return false; },
            1);
        press(hm, COLLECT);
      });
      // Runs in the tray's wait once the payout is over, and ends it.
      player.key(pc::SC_SPACE);
    } else {
      player.collect();
    }
  }
  player.click(QUIT);
  EXPECT_EQ(play(), 0);
  ASSERT_EQ(seen->trayAtEnd.size(), 1u);
  ASSERT_EQ(trayBeforeSecond.size(), 64000u);
  EXPECT_TRUE(std::equal(seen->trayAtEnd[0].begin() + 93 * 320, seen->trayAtEnd[0].end(),
                         trayBeforeSecond.begin() + 93 * 320));
  EXPECT_EQ(machineState.trayFilled, 1);
  EXPECT_EQ(machineState.moneyOut, seen->lastWins[0] + seen->lastWins[1]);
}

// Both pages: the screen is back exactly afterwards. The click that ends a page is made where the
// page's button was clicked, so that the pointer is in the same place in both pictures.
TEST_F(Play, PagesShowTheirPicturesAndPutTheScreenBack) {
  player.coins5(1);
  player.bet({2});
  for (Point page : {PAGE_C, PAGE_F}) {
    auto before = std::make_shared<Screen>();
    auto during = std::make_shared<Screen>();
    player.then([page](pc::HeadlessHost& hm) { hm.mouse_screen_at(hm.now(), page.x, page.y, 0); });
    player.then([before](pc::HeadlessHost& hm) { *before = screen_of(hm); });
    player.click(page);
    player.then([during](pc::HeadlessHost& hm) { *during = screen_of(hm); });
    player.click(page);
    player.then([before, during, page](pc::HeadlessHost& hm) {
      EXPECT_TRUE(screen_of(hm) == *before) << "page at " << page.x;
      const Screen picture = testpic::picture_pixels(page.x == PAGE_C.x ? 'C' : 'F');
      int differences = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
          const bool underPointer = x >= page.x && x < page.x + 16 && y >= page.y && y < page.y + 16;
          if (!underPointer && (*during)[y * 320 + x] != picture[y * 320 + x]) ++differences;
        }
      EXPECT_EQ(differences, 0) << "page at " << page.x;
    });
  }
  player.click(QUIT);
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(m.script_left(), 0u);
}

TEST_F(Play, PageFWithoutMemoryOnlyWarns) {
  // The heap filled but for less than a screen: page F sounds its warning and nothing changes.
  // The pointer is put where the page-F click will leave it, so that the screens compare whole.
  Screen before;
  Clocks clickAt = 0;
  player.then([](pc::HeadlessHost& hm) { hm.mouse_screen_at(hm.now(), PAGE_F.x, PAGE_F.y, 0); });
  player.then([&](pc::HeadlessHost& hm) {
    before = screen_of(hm);
    hm.pc().heap().set_budget(hm.pc().heap().used() + 60000);
    clickAt = hm.now();
  });
  player.click(PAGE_F);
  Screen after;
  player.then([&after](pc::HeadlessHost& hm) {
    after = screen_of(hm);
    hm.pc().heap().set_budget(655360);
  });
  player.click(QUIT);
  EXPECT_EQ(play(), 0);
  EXPECT_TRUE(after == before);
  // The button's 1000 Hz beep, then at once the warning: 1000 Hz up to the next 5-tick mark.
  std::vector<std::pair<Clocks, Clocks>> tones;
  const auto& timeline = m.pc().speaker().timeline();
  for (size_t i = 0; i + 1 < timeline.size(); ++i) {
    const auto& s = timeline[i];
    if (s.time < clickAt || !(s.connected && s.gate && s.count == pc::PIT_HZ / 1000)) continue;
    tones.emplace_back(s.time, timeline[i + 1].time);
  }
  ASSERT_GE(tones.size(), 2u);
  const double beepMs = pc::ms_from_clocks(tones[0].second - tones[0].first);
  EXPECT_NEAR(beepMs, machineState.speedDelay / 2 + 10, 0.1);
  EXPECT_LT(tones[1].first - tones[0].second, clocks_from_ms(1));
  EXPECT_LE(tones[1].second - tones[1].first, 5u * 65536u + 100u);
}

TEST_F(Play, QuitButtonAndEscEndTheGameWithTheReport) {
  folder.write("karmu.til", "100\r\n80\r\n80\r\n(dpros=8)\r\n");
  player.coins5(4);
  player.click(QUIT);
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(folder.read("karmu.til"), "120\r\n80\r\n66\r\n(dpros=8)\r\n");
  EXPECT_EQ(m.pc().runtime().console_output(), report(20, 120, 0, 80, 0, 66) + CLOSING_LINE);

  pc::HeadlessHost m2{pc::SpeakerHistory::WHOLE_RUN};
  m2.pc().files().set_working_folder(folder.path());
  m2.then_click(COIN1.x, COIN1.y);
  m2.then_key(pc::SC_ESC);
  EXPECT_EQ(m2.run_program(karmu_main, {"/G"}), 0);
  EXPECT_EQ(m2.pc().vga().mode(), 3);
  EXPECT_EQ(folder.read("karmu.til"), "121\r\n80\r\n66\r\n(dpros=8)\r\n");
  EXPECT_EQ(m2.pc().runtime().console_output(), report(1, 121, 0, 80, 0, 66) + CLOSING_LINE);
}

TEST_F(Play, WholeGameFromStartToExit) {
  // Intro with music, coins, a winning spin, a collect, both pages, a losing spin, quit.
  // The intro draws numbers of its own, so the start time is searched with the intro played.
  int64_t start = 0;
  for (int64_t s = BASE_TIME; s < BASE_TIME + 400 && start == 0; ++s) {
    TestFolder f;
    testpic::write_test_files(f.path());
    pc::HeadlessHost mm{pc::SpeakerHistory::WHOLE_RUN};
    mm.pc().files().set_working_folder(f.path());
    mm.pc().runtime().set_start_time(s);
    auto sn = std::make_shared<Seen>();
    Player p(mm, sn);
    p.wait_for_game();
    p.coins5(1);
    p.bet({0, 1, 2, 3, 4});
    p.spin();
    p.click(QUIT);
    if (mm.run_program(karmu_main, {}) == 0 && machineState.lastWin > 0) start = s;
  }
  ASSERT_NE(start, 0);
  m.pc().runtime().set_start_time(start);
  player.wait_for_game();
  player.coins5(1);
  player.click(COIN1);
  player.bet({0, 1, 2, 3, 4});
  player.spin();
  player.collect();
  player.click(PAGE_C);
  player.click(NOWHERE);
  player.click(PAGE_F);
  player.click(NOWHERE);
  player.bet({1});
  player.spin();
  player.key(pc::SC_ESC);
  EXPECT_EQ(play({}), 0);
  EXPECT_EQ(m.script_left(), 0u);
  ASSERT_GE(seen->lastWins.size(), 1u);
  const int out = seen->lastWins[0];
  EXPECT_EQ(machineState.moneyIn, 6);
  EXPECT_EQ(machineState.moneyOut, out);
  EXPECT_EQ(m.pc().runtime().console_output(), report(6, 6, out, out, out * 100 / 6, out * 100 / 6) + CLOSING_LINE);
  EXPECT_EQ(folder.read("karmu.til"),
            "6\r\n" + std::to_string(out) + "\r\n" + std::to_string(out * 100 / 6) + "\r\n(dpros=8)\r\n");
}

}  // namespace
