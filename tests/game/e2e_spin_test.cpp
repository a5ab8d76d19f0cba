// The whole game played on the headless host: coins and bets, spins that win and lose, the
// wait after a win, and the hold-back of the last reel in a whole game.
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

TEST_F(Play, CoinsBetsAndUnbetsFollowTheirSource) {
  struct Step {
    int16_t credits, winnings;
    uint8_t betSource;
  };
  std::vector<Step> steps;
  auto record = [&steps](pc::HeadlessHost& hm) {
    steps.push_back({machineState.credits, machineState.winnings, machineState.betSource});
    EXPECT_EQ(read_counter(hm.pc().vga().memory(), 85), machineState.credits);
    EXPECT_EQ(read_counter(hm.pc().vga().memory(), 116), machineState.winnings);
  };
  player.click(COIN5);
  player.click(COIN1);
  player.then(record);  // 6, 0
  player.bet({0, 1});
  player.then(record);  // 4, 0
  player.bet({0});      // unbet: back to the credits
  player.then(record);  // 5, 0
  player.click(QUIT);
  EXPECT_EQ(play(), 0);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].credits, 6);
  EXPECT_EQ(steps[1].credits, 4);
  EXPECT_EQ(steps[2].credits, 5);
  EXPECT_EQ(steps[2].betSource, 0);
  EXPECT_EQ(machineState.moneyIn, 6);
  EXPECT_EQ(m.pc().runtime().console_output(), report(6, 6, 0, 0, 0, 0) + CLOSING_LINE);
}

TEST_F(Play, UnbetRefundsWhereTheLatestBetCameFrom) {
  // A win puts money on the winnings counter; then with 1 credit: the first bet takes the
  // credit, the second the winnings, and unbetting the first gives the mark to the winnings.
  int win = 0;
  m.pc().runtime().set_start_time(start_time_winning(2, 100, &win));
  player.coins5(1);
  player.bet({0, 1, 2, 3, 4});
  player.spin();
  player.click(COIN1);
  int16_t w0 = 0;
  player.then([&w0](pc::HeadlessHost&) { w0 = machineState.winnings; });
  player.bet({0});
  player.then([](pc::HeadlessHost&) { EXPECT_EQ(machineState.betSource, 0); });
  player.bet({1});
  player.then([](pc::HeadlessHost&) { EXPECT_EQ(machineState.betSource, 1); });
  player.bet({0});
  int16_t credits = -1, winnings = -1;
  player.then([&](pc::HeadlessHost& hm) {
    credits = machineState.credits;
    winnings = machineState.winnings;
    EXPECT_EQ(read_counter(hm.pc().vga().memory(), 85), 0);
    EXPECT_EQ(read_counter(hm.pc().vga().memory(), 116), winnings);
  });
  player.click(QUIT);
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(w0, win);
  EXPECT_EQ(credits, 0);
  EXPECT_EQ(winnings, win) << "1 taken from the winnings, 1 given back to them";
}

TEST_F(Play, SpinWithoutBetLeavesTheReels) {
  int8_t stops[3] = {0, 0, 0};
  player.then([&stops](pc::HeadlessHost&) { std::memcpy(stops, machineState.reelStops, 3); });
  Screen before, after;
  player.then([](pc::HeadlessHost& hm) { hm.mouse_screen_at(hm.now(), SPIN.x, SPIN.y, 0); });
  player.then([&before](pc::HeadlessHost& hm) { before = screen_of(hm); });
  player.click(SPIN);
  player.then([&after](pc::HeadlessHost& hm) { after = screen_of(hm); });
  player.click(QUIT);
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(std::memcmp(stops, machineState.reelStops, 3), 0);
  // The reels (x 75..204, y 90..149) did not move.
  ASSERT_EQ(before.size(), 64000u);
  for (int y = 90; y < 150; ++y)
    EXPECT_EQ(std::memcmp(&before[y * 320 + 75], &after[y * 320 + 75], 130), 0) << "row " << y;
  EXPECT_EQ(seen->winsWaitedFor, 0);
}

TEST_F(Play, SeededSpinsThatWinAndLose) {
  int win = 0;
  const int64_t winning = start_time_winning(1, 100, &win);
  const int64_t losing = start_time_winning(0, 0);
  ASSERT_GT(win, 0);

  for (int64_t t : {winning, losing}) {
    SeededSpin game(t);
    pc::HeadlessHost& mm = game.m;
    const std::shared_ptr<Seen>& s = game.seen;
    Player& p = game.player;
    std::array<uint8_t, 15> winLampsAfter{};
    p.then([&winLampsAfter](pc::HeadlessHost& hm) {
      std::memcpy(winLampsAfter.data(), hm.pc().vga().dac().data() + 240 * 3, 15);
    });
    p.click(QUIT);
    ASSERT_EQ(mm.run_program(karmu_main, {"/G"}), 0);
    if (t == winning) {
      EXPECT_EQ(s->winsWaitedFor, 1);
      EXPECT_EQ(machineState.lastWin, win);
      EXPECT_EQ(machineState.winnings, win);
      // The win lamps are back to the machine's colours after the click.
      EXPECT_EQ(std::memcmp(winLampsAfter.data(), testpic::palette6('A').data() + 240 * 3, 15), 0);
    } else {
      EXPECT_EQ(s->winsWaitedFor, 0);
      EXPECT_EQ(machineState.lastWin, 0);
      EXPECT_EQ(machineState.winnings, 0);
    }
    EXPECT_EQ(machineState.credits, 0);
    EXPECT_FALSE(any_line_bet());
    for (int r = 0; r < 3; ++r) {
      EXPECT_GE(machineState.reelStops[r], 1);
      EXPECT_LE(machineState.reelStops[r], 24);
    }
  }
}

TEST_F(Play, WinWaitsForAClickBeforeTheBetsAreCleared) {
  int win = 0;
  m.pc().runtime().set_start_time(start_time_winning(1, 100, &win));
  player.coins5(1);
  player.bet({0, 1, 2, 3, 4});
  // The spin, and a click only 3 s after the win has been counted: until then the machine waits
  // with the bets still set.
  Clocks wonAt = 0, clickedAt = 0, clearedAt = 0;
  player.then([&](pc::HeadlessHost& hm) {
    press(hm, SPIN);
    watch(
        hm, [] { return machineState.winnings > 0; },
        [&](pc::HeadlessHost& h) {
          wonAt = h.now();
          h.at(h.now() + clocks_from_ms(3000), [&](pc::HeadlessHost& h2) {
            EXPECT_TRUE(any_line_bet()) << "still waiting";
            clickedAt = h2.now();
            press(h2, NOWHERE);
            watch(
                h2, [] { return !any_line_bet(); }, [&](pc::HeadlessHost& h3) { clearedAt = h3.now(); },
                [] { return false; }, 1);
          });
        });
  });
  player.click(QUIT);
  EXPECT_EQ(play(), 0);
  ASSERT_NE(wonAt, 0u);
  ASSERT_NE(clearedAt, 0u);
  EXPECT_GE(clearedAt, clickedAt);
  EXPECT_LT(pc::ms_from_clocks(clearedAt - clickedAt), 100.0);
}

// The spin of the whole game follows the reels' rules, hold-back included: a reference replays
// the spin from the random numbers the machine held when the spin button was pressed.
struct SpinReplay {
  int8_t stops[3];
  int frames = 0;
  int holdBacks = 0;
};

SpinReplay replay_spin(uint32_t randState, const int8_t startStops[3], int divisor) {
  pc::HeadlessHost scratch{pc::SpeakerHistory::WHOLE_RUN};
  pc::srand(randState);
  SpinReplay r;
  std::memcpy(r.stops, startStops, 3);
  int state[3] = {0, 0, 0};
  while (state[2] != 3) {
    ++r.frames;
    for (int k = 0; k < 3; ++k)
      if (state[k] == 0 && --r.stops[k] < 1) r.stops[k] = 24;
    for (int k = 0; k < 3; ++k) {
      if (state[k] == 1) state[k] = 2;
    }
    for (int k = 0; k < 3; ++k) {
      if (state[k] == 2) state[k] = 3;
    }
    if (pc::rand() % 15 != 0) continue;
    int k = 0;
    while (k < 3 && state[k] != 0) ++k;
    if (k == 3) continue;
    if (k == 2 && pc::rand() % divisor == 0) {
      std::memcpy(machineState.reelStops, r.stops, 3);
      for (auto& b : machineState.lineBets) b = 1;
      if (evaluate_lines(1) > 10) {
        ++r.holdBacks;
        continue;
      }
    }
    state[k] = 1;
    const int n = pc::rand() % 40 + 190;
    for (int t = 0; t < 2 * ((n + 5) / 6); ++t) pc::rand();
  }
  return r;
}

TEST(Spin, WholeGameHoldsTheLastReelBack) {
  for (int64_t t = BASE_TIME; t < BASE_TIME + 2000; ++t) {
    TestFolder f;
    testpic::write_test_files(f.path());
    pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
    m.pc().files().set_working_folder(f.path());
    m.pc().runtime().set_start_time(t);
    auto seen = std::make_shared<Seen>();
    Player p(m, seen);
    p.coins5(1);
    p.bet({0, 1, 2, 3, 4});
    uint32_t randState = 0;
    int8_t stops[3] = {0, 0, 0};
    p.then([&](pc::HeadlessHost& hm) {
      randState = hm.pc().runtime().rand_state();
      std::memcpy(stops, machineState.reelStops, 3);
      hm.pc().trace().set_enabled(true);
    });
    p.spin();
    p.click(QUIT);
    ASSERT_EQ(m.run_program(karmu_main, {"/G"}), 0);
    const int8_t finalStops[3] = {machineState.reelStops[0], machineState.reelStops[1], machineState.reelStops[2]};
    const int16_t speedDelay = machineState.speedDelay;
    int frameDelays = 0;
    for (const pc::TraceEntry& e : m.pc().trace().entries()) frameDelays += e.kind == pc::TraceEntry::DELAY && e.a == speedDelay;
    const SpinReplay rule = replay_spin(randState, stops, 8);
    if (rule.holdBacks == 0) continue;
    const SpinReplay without = replay_spin(randState, stops, 1 << 20);
    EXPECT_EQ(std::memcmp(finalStops, rule.stops, 3), 0) << "start time " << t;
    EXPECT_EQ(frameDelays, 2 * rule.frames) << "start time " << t;
    EXPECT_TRUE(without.frames != rule.frames || std::memcmp(without.stops, rule.stops, 3) != 0);
    return;
  }
  FAIL() << "no start time with a hold-back";
}

// A payout of exactly 23 mk: a win, then marks moved from the credits to the winnings through
// the refund rule (bet k lines from the credits, one from the winnings, unbet all k + 1).

}  // namespace
