// The player's side of whole games on the headless host: a script of clicks and keys that waits
// for the game where it must, what the game showed meanwhile, the fixture of a game played in a
// folder of test pictures, and spins of a game of its own seeded to win or lose.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "game/machine.h"
#include "game/main.h"
#include "game/sprites.h"
#include "platform/headless_host.h"
#include "support/game_controls.h"
#include "support/game_fixtures.h"
#include "support/test_folder.h"
#include "support/test_pictures.h"

namespace gametest {

using pc::Clocks;
using pc::clocks_from_ms;

// What a played game saw, for the checks.
struct Seen {
  int winsWaitedFor = 0;
  std::vector<int> lastWins;
  std::vector<std::vector<int>> trayCounters;  // per payout, the y 10 counter values shown
  std::vector<Screen> trayAtEnd;               // per collect, the tray view once all coins are in
  std::vector<std::string> notes;
};

// A script of the player's actions on one host.
class Player {
 public:
  Player(pc::HeadlessHost& m, std::shared_ptr<Seen> seen) : m_(m), seen_(std::move(seen)) {}

  void click(Point p) { m_.then_click(p.x, p.y); }
  // The intro's colour flow polls the keyboard, so the script could act during it: this waits
  // until the game shows its pointer.
  void wait_for_game() {
    m_.then([](pc::HeadlessHost& m) {
      pc::HeadlessHost* host = &m;
      watch(m, [host] { return host->pc().mouse().pointer_visible(); }, [](pc::HeadlessHost&) {});
    });
  }
  void key(uint16_t sc) { m_.then_key(sc); }
  void coins5(int n) {
    for (int i = 0; i < n; ++i) click(COIN5);
  }
  void bet(std::initializer_list<int> lines) {
    for (int k : lines) click(line_button(k));
  }
  void then(pc::HeadlessHost::Action a) { m_.then(std::move(a)); }

  // The spin button; after a win the click that ends the wait (the wait polls no input the
  // script sees, so the click is put on the timeline once the win has been counted).
  void spin() {
    auto seen = seen_;
    m_.then([seen](pc::HeadlessHost& m) {
      const int16_t before = machineState.winnings;
      const bool bet = any_line_bet();
      press(m, SPIN);
      if (!bet) return;
      watch(
          m, [before] { return machineState.winnings != before && any_line_bet(); },
          [seen](pc::HeadlessHost& hm) {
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
    m_.then([seen](pc::HeadlessHost& m) {
      seen->trayCounters.emplace_back();
      press(m, COLLECT);
      const Clocks start = m.now();
      for (int k = 0; k < 8000; ++k) {
        m.at(start + clocks_from_ms(k), [seen](pc::HeadlessHost& hm) {
          if (screenSave == nullptr) return;
          std::vector<int>& values = seen->trayCounters.back();
          const int v = read_counter(hm.pc().vga().memory(), 10);
          if (values.empty() || values.back() != v) values.push_back(v);
        });
      }
      watch(
          m, [] { return screenSave != nullptr && machineState.winnings == 0; },
          [seen](pc::HeadlessHost& hm) {
            // The last coin's rattle and pause, then the tray as it stays.
            hm.at(hm.now() + clocks_from_ms(400), [seen](pc::HeadlessHost& h) {
              seen->trayAtEnd.push_back(screen_of(h));
              h.key_at(h.now(), pc::SC_SPACE);
            });
          },
          [] { return false; }, 20);
    });
  }

 private:
  pc::HeadlessHost& m_;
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
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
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
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  Player player{m, seen};
};

// The first spin with all five lines bet: its win for a start time (0 when it loses).
inline int first_spin_win(int64_t startTime) {
  SeededSpin game(startTime);
  game.player.click(QUIT);
  if (game.m.run_program(karmu_main, {"/G"}) != 0) return -1;
  return machineState.lastWin;
}

constexpr int64_t BASE_TIME = 852076800;

// A start time (found by trying) whose first spin wins an amount in [lo, hi].
inline int64_t start_time_winning(int lo, int hi, int* win = nullptr) {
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

}  // namespace gametest
