// The whole game played on the headless machine: start-up in each intro mode and every way it can
// fail, coins and bets, spins that win and lose, the payout into the tray, the picture pages,
// and the end with the statistics file and the report.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/machine.h"
#include "game/main.h"
#include "game/sprites.h"
#include "gfx/palette.h"
#include "platform/headless.h"
#include "support/game_controls.h"
#include "support/game_fixtures.h"
#include "support/test_folder.h"
#include "support/test_pictures.h"

namespace {

using pc::Clocks;
using pc::clocks_from_ms;
using namespace gametest;

// What a played game saw, for the checks.
struct Seen {
  int winsWaitedFor = 0;
  std::vector<int> lastWins;
  std::vector<std::vector<int>> trayCounters;  // per payout, the y 10 counter values shown
  std::vector<Screen> trayAtEnd;               // per collect, the tray view once all coins are in
  std::vector<std::string> notes;
};

// A script of the player's actions on one machine.
class Player {
 public:
  Player(pc::HeadlessMachine& m, std::shared_ptr<Seen> seen) : m_(m), seen_(std::move(seen)) {}

  void click(Point p) { m_.then_click(p.x, p.y); }
  // The intro's colour flow polls the keyboard, so the script could act during it: this waits
  // until the game shows its pointer.
  void wait_for_game() {
    m_.then([](pc::HeadlessMachine& m) {
      pc::HeadlessMachine* machine = &m;
      watch(m, [machine] { return machine->pc().mouse().pointer_visible(); }, [](pc::HeadlessMachine&) {});
    });
  }
  void key(uint16_t sc) { m_.then_key(sc); }
  void coins5(int n) {
    for (int i = 0; i < n; ++i) click(COIN5);
  }
  void bet(std::initializer_list<int> lines) {
    for (int k : lines) click(line_button(k));
  }
  void then(pc::HeadlessMachine::Action a) { m_.then(std::move(a)); }

  // The spin button; after a win the click that ends the wait (the wait polls no input the
  // script sees, so the click is put on the timeline once the win has been counted).
  void spin() {
    auto seen = seen_;
    m_.then([seen](pc::HeadlessMachine& m) {
      const int16_t before = machineState.winnings;
      const bool bet = any_line_bet();
      press(m, SPIN);
      if (!bet) return;
      watch(
          m, [before] { return machineState.winnings != before && any_line_bet(); },
          [seen](pc::HeadlessMachine& hm) {
            ++seen->winsWaitedFor;
            seen->lastWins.push_back(machineState.lastWin);
            press(hm, NOWHERE);
          },
          [] { return !any_line_bet(); });
    });
  }

  // The collect button: the tray's counter sampled every millisecond, and once every coin is in,
  // the tray remembered and a key pressed to end the wait.
  void collect() {
    auto seen = seen_;
    m_.then([seen](pc::HeadlessMachine& m) {
      seen->trayCounters.emplace_back();
      press(m, COLLECT);
      const Clocks start = m.now();
      for (int k = 0; k < 8000; ++k) {
        m.at(start + clocks_from_ms(k), [seen](pc::HeadlessMachine& hm) {
          if (screenSave == nullptr) return;
          std::vector<int>& values = seen->trayCounters.back();
          const int v = read_counter(hm.pc().vga().memory(), 10);
          if (values.empty() || values.back() != v) values.push_back(v);
        });
      }
      watch(
          m, [] { return screenSave != nullptr && machineState.winnings == 0; },
          [seen](pc::HeadlessMachine& hm) {
            // The last coin's rattle and pause, then the tray as it stays.
            hm.at(hm.now() + clocks_from_ms(400), [seen](pc::HeadlessMachine& h) {
              seen->trayAtEnd.push_back(screen_of(h));
              h.key_at(h.now(), pc::SC_SPACE);
            });
          },
          [] { return false; }, 20);
    });
  }

 private:
  pc::HeadlessMachine& m_;
  std::shared_ptr<Seen> seen_;
};

class Play : public ::testing::Test {
 protected:
  void SetUp() override {
    testpic::write_test_files(folder.path());
    m.pc().files().set_working_folder(folder.path());
    m.set_time_limit(static_cast<Clocks>(900) * pc::PIT_HZ);
  }
  int play(std::vector<std::string> args = {"/G"}) { return m.run_program(karmu_main, args); }

  TestFolder folder;
  pc::HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  Player player{m, seen};
};

// A game of its own from a start time, scripted up to a spin with a 5 mk coin and all five
// lines bet.
struct SeededSpin {
  explicit SeededSpin(int64_t startTime) {
    testpic::write_test_files(folder.path());
    m.pc().files().set_working_folder(folder.path());
    m.pc().runtime().set_start_time(startTime);
    player.coins5(1);
    player.bet({0, 1, 2, 3, 4});
    player.spin();
  }
  TestFolder folder;
  pc::HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  Player player{m, seen};
};

// The first spin with all five lines bet: its win for a start time (0 when it loses).
int first_spin_win(int64_t startTime) {
  SeededSpin game(startTime);
  game.player.click(QUIT);
  if (game.m.run_program(karmu_main, {"/G"}) != 0) return -1;
  return machineState.lastWin;
}

constexpr int64_t BASE_TIME = 852076800;

// A start time (found by trying) whose first spin wins an amount in [lo, hi].
int64_t start_time_winning(int lo, int hi, int* win = nullptr) {
  for (int64_t t = BASE_TIME; t < BASE_TIME + 400; ++t) {
    const int w = first_spin_win(t);
    if (w >= lo && w <= hi) {
      if (win) *win = w;
      return t;
    }
  }
  ADD_FAILURE() << "no start time found for a win of " << lo << ".." << hi;
  return BASE_TIME;
}

// ---- the test pictures ------------------------------------------------------------------------------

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
  Clocks callCost;
  bool music;
  bool colourFlow;
};

class IntroModes : public ::testing::TestWithParam<IntroCase> {};

TEST_P(IntroModes, StartUpAndQuit) {
  const IntroCase& c = GetParam();
  TestFolder folder;
  testpic::write_test_files(folder.path());
  pc::HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  m.pc().scheduler().set_call_cost(c.callCost);
  m.pc().trace().set_enabled(true);
  Player p(m, std::make_shared<Seen>());
  p.wait_for_game();
  p.click(QUIT);
  EXPECT_EQ(m.run_program(karmu_main, c.args), 0);
  int timerSetUps = 0;
  Clocks gameStart = 0;
  for (const pc::TraceEntry& e : m.pc().trace().entries()) {
    if (e.kind == pc::TraceEntry::PORT_OUT && e.a == 0x43 && e.b == 0x36) ++timerSetUps;
    if (gameStart == 0 && e.kind == pc::TraceEntry::INT_CALL && e.a == 0x33 && e.b == 1) gameStart = e.time;
  }
  EXPECT_EQ(timerSetUps, c.music ? 1 : 0);
  // The colour flow runs its 800 ticks (about 44 s) before the game starts.
  if (c.colourFlow) {
    EXPECT_GE(pc::ms_from_clocks(gameStart), 800 * 54.9);
  } else {
    EXPECT_LT(pc::ms_from_clocks(gameStart), 20000.0);
  }
  EXPECT_EQ(m.pc().vga().mode(), 3);
  EXPECT_EQ(m.pc().runtime().console_output(), report(0, 0, 0, 0, 0, 0) + CLOSING_LINE);
  // The timer is the BIOS's again, at its usual rate.
  EXPECT_EQ(m.pc().pit().count(0), 65536u);
  EXPECT_EQ(m.pc().pic().mask(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, IntroModes,
                         ::testing::Values(IntroCase{"NoIntro", {"/G"}, 2, false, false},
                                           IntroCase{"NoMusic", {"/M"}, 2, false, true},
                                           IntroCase{"MusicOnAFastMachine", {}, 2, true, false},
                                           IntroCase{"ColourFlowOnASlowMachine", {}, 20, false, true}),
                         [](const ::testing::TestParamInfo<IntroCase>& info) { return std::string(info.param.name); });

TEST(StartUp, FadeTimeDecidesTheMusic) {
  // At the default call cost the intro fades in in under 35 ticks; at 20 it takes 35 or more.
  for (Clocks cost : {Clocks{2}, Clocks{20}}) {
    TestFolder folder;
    testpic::write_test_files(folder.path());
    pc::HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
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
      if (begin == 0 && e.kind == pc::TraceEntry::INT_CALL && e.a == 0x10 && e.b == 0x1012) begin = e.time;
      if (begin != 0 && end == 0 && e.kind == pc::TraceEntry::PORT_OUT && e.a == 0x3C8 && e.b == 255 &&
          ++writes255 == 64)
        end = e.time;
    }
    ASSERT_NE(end, 0u);
    const double ticks = static_cast<double>(end - begin) / 65536.0;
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
  std::string message;
};

class StartUpFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartUpFailures, EndWithTheirMessageAndStatusTwo) {
  const FailureCase& c = GetParam();
  TestFolder folder;
  testpic::write_test_files(folder.path(), c.letter, c.fault);
  pc::HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  m.set_time_limit(static_cast<Clocks>(300) * pc::PIT_HZ);
  EXPECT_EQ(m.run_program(karmu_main, {"/M"}), 2);
  EXPECT_EQ(m.pc().runtime().console_output(), c.message);
  EXPECT_EQ(m.pc().vga().mode(), 3);
  EXPECT_FALSE(std::filesystem::exists(folder / "karmu.til")) << "no statistics after a failed start";
  // The loader's own warning: 1300 Hz.
  bool warned = false;
  for (const auto& s : m.pc().speaker().timeline()) warned = warned || (s.connected && s.count == pc::PIT_HZ / 1300);
  EXPECT_TRUE(warned);
}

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
                           return std::string(1, info.param.letter) + f;
                         });

TEST(StartUp, GameModeNeedsNoIntroPicture) {
  TestFolder folder;
  testpic::write_test_files(folder.path(), 'E', testpic::Fault::MISSING);
  pc::HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  m.then_key(pc::SC_ESC);
  EXPECT_EQ(m.run_program(karmu_main, {"/G"}), 0);
  EXPECT_EQ(m.pc().runtime().console_output(), report(0, 0, 0, 0, 0, 0) + CLOSING_LINE);
}

TEST(StartUp, NoMouseDriverEndsWithStatusOne) {
  TestFolder folder;
  testpic::write_test_files(folder.path());
  pc::HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  m.pc().mouse().set_present(false);
  EXPECT_EQ(m.run_program(karmu_main, {}), 1);
  EXPECT_EQ(m.pc().runtime().console_output(), "Microsoft mousedriver not found!\n");
  EXPECT_EQ(m.pc().vga().mode(), 3);
  EXPECT_EQ(m.pc().heap().allocation_count(), 0u) << "nothing loaded";
}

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
  pc::HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  if (c.budget) m.pc().heap().set_budget(c.budget);
  m.pc().heap().fail_allocation(c.failing);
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

// ---- playing --------------------------------------------------------------------------------------------

TEST_F(Play, CoinsBetsAndUnbetsFollowTheirSource) {
  struct Step {
    int16_t credits, winnings;
    uint8_t betSource;
  };
  std::vector<Step> steps;
  auto record = [&steps](pc::HeadlessMachine& hm) {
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
  player.then([&w0](pc::HeadlessMachine&) { w0 = machineState.winnings; });
  player.bet({0});
  player.then([](pc::HeadlessMachine&) { EXPECT_EQ(machineState.betSource, 0); });
  player.bet({1});
  player.then([](pc::HeadlessMachine&) { EXPECT_EQ(machineState.betSource, 1); });
  player.bet({0});
  int16_t credits = -1, winnings = -1;
  player.then([&](pc::HeadlessMachine& hm) {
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
  player.then([&stops](pc::HeadlessMachine&) { std::memcpy(stops, machineState.reelStops, 3); });
  Screen before, after;
  player.then([](pc::HeadlessMachine& hm) { hm.mouse_screen_at(hm.now(), SPIN.x, SPIN.y, 0); });
  player.then([&before](pc::HeadlessMachine& hm) { before = screen_of(hm); });
  player.click(SPIN);
  player.then([&after](pc::HeadlessMachine& hm) { after = screen_of(hm); });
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
    pc::HeadlessMachine& mm = game.m;
    const std::shared_ptr<Seen>& s = game.seen;
    Player& p = game.player;
    std::array<uint8_t, 15> winLampsAfter{};
    p.then([&winLampsAfter](pc::HeadlessMachine& hm) {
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
  player.then([&](pc::HeadlessMachine& hm) {
    press(hm, SPIN);
    watch(
        hm, [] { return machineState.winnings > 0; },
        [&](pc::HeadlessMachine& h) {
          wonAt = h.now();
          h.at(h.now() + clocks_from_ms(3000), [&](pc::HeadlessMachine& h2) {
            EXPECT_TRUE(any_line_bet()) << "still waiting";
            clickedAt = h2.now();
            press(h2, NOWHERE);
            watch(
                h2, [] { return !any_line_bet(); }, [&](pc::HeadlessMachine& h3) { clearedAt = h3.now(); },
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
  pc::HeadlessMachine scratch{pc::SpeakerHistory::WHOLE_RUN};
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
    pc::HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
    m.pc().files().set_working_folder(f.path());
    m.pc().runtime().set_start_time(t);
    auto seen = std::make_shared<Seen>();
    Player p(m, seen);
    p.coins5(1);
    p.bet({0, 1, 2, 3, 4});
    uint32_t randState = 0;
    int8_t stops[3] = {0, 0, 0};
    p.then([&](pc::HeadlessMachine& hm) {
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
  player.then([&before](pc::HeadlessMachine& hm) {
    before = machineState.winnings;
    EXPECT_EQ(read_counter(hm.pc().vga().memory(), 116), 23);
  });
  Clocks collectAt = 0;
  player.then([&collectAt](pc::HeadlessMachine& hm) { collectAt = hm.now(); });
  player.collect();
  Screen machineAfter;
  player.then([&machineAfter](pc::HeadlessMachine& hm) { machineAfter = screen_of(hm); });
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
    pc::HeadlessMachine mm{pc::SpeakerHistory::WHOLE_RUN};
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
      player.then([&trayBeforeSecond](pc::HeadlessMachine& hm) {
        watch(
            hm, [] { return screenSave != nullptr; },
            [&trayBeforeSecond](pc::HeadlessMachine& h) { trayBeforeSecond = screen_of(h); }, [] { return false; },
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
    player.then([page](pc::HeadlessMachine& hm) { hm.mouse_screen_at(hm.now(), page.x, page.y, 0); });
    player.then([before](pc::HeadlessMachine& hm) { *before = screen_of(hm); });
    player.click(page);
    player.then([during](pc::HeadlessMachine& hm) { *during = screen_of(hm); });
    player.click(page);
    player.then([before, during, page](pc::HeadlessMachine& hm) {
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
  player.then([](pc::HeadlessMachine& hm) { hm.mouse_screen_at(hm.now(), PAGE_F.x, PAGE_F.y, 0); });
  player.then([&](pc::HeadlessMachine& hm) {
    before = screen_of(hm);
    hm.pc().heap().set_budget(hm.pc().heap().used() + 60000);
    clickAt = hm.now();
  });
  player.click(PAGE_F);
  Screen after;
  player.then([&after](pc::HeadlessMachine& hm) {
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

  pc::HeadlessMachine m2{pc::SpeakerHistory::WHOLE_RUN};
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
    pc::HeadlessMachine mm{pc::SpeakerHistory::WHOLE_RUN};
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
