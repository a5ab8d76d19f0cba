// Whole games played with the control keys and the game pad alone, through the control input and
// the input queue as the window and the page deliver them, in virtual time: each key and each pad
// button makes the game react as its control's click does, and a recording of it replays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/machine.h"
#include "game/main.h"
#include "game/outcome.h"
#include "game/sprites.h"
#include "input/panel.h"
#include "make_assets/assets.h"
#include "platform/demo/recorder.h"
#include "platform/demo/replay_host.h"
#include "platform/pc_numbers.h"
#include "platform/port/panel_controls.h"
#include "platform/realtime/control_input.h"
#include "platform/virtual_pc.h"
#include "support/test_folder.h"

namespace {

using pc::Clocks;
using pc::clocks_from_ms;

// A host in virtual time whose input comes through the control input at scripted moments.
class ControlledHost : public pc::Host {
 public:
  ControlledHost() {
    queue.on_change([this] { publish(); });
    controls.set_controls(pc::panel_controls(), pc::panel_listening_check());
  }
  void at(Clocks t, std::function<void()> action) {
    actions_.emplace(t, std::move(action));
    publish();
  }
  Clocks next_event() const override { return std::min(queue.next_due(), first()); }
  void run_events(pc::VirtualPc&) override {
    while (!actions_.empty() && actions_.begin()->first <= pc.now()) {
      auto action = std::move(actions_.begin()->second);
      actions_.erase(actions_.begin());
      action();
    }
    queue.deliver_due();
    publish();
  }

  // Input comes just after the present, as in the window: the scheduler delivers it.
  Clocks arrival() const { return pc.now() + 1; }

  // A host that looks for input at every service call takes it in whichever call comes: `input`
  // runs at the host's look in a service call, `calls` looks from now (0: the first).
  void at_call(int calls, std::function<void()> input) {
    callsToGo_ = calls;
    atCall_ = std::move(input);
  }
  void service_call(pc::VirtualPc&) override {
    if (!atCall_ || callsToGo_-- > 0) return;
    auto input = std::move(atCall_);
    atCall_ = nullptr;
    input();
  }

  pc::VirtualPc pc{*this};
  pc::InputQueue queue{pc};
  pc::ControlInput controls{queue};

 private:
  Clocks first() const { return actions_.empty() ? pc::NEVER : actions_.begin()->first; }
  void publish() { set_next_event(std::min(queue.earliest_due(), first())); }
  std::multimap<Clocks, std::function<void()>> actions_;
  int callsToGo_ = 0;
  std::function<void()> atCall_;
};

bool any_line_bet() {
  return std::any_of(std::begin(machineState.lineBets), std::end(machineState.lineBets), [](int8_t b) { return b > 0; });
}

// The top rows of the screen show a kept page picture.
bool showing(const pc::VirtualPc& pc, const uint8_t* picture) {
  return picture && std::memcmp(const_cast<pc::VirtualPc&>(pc).vga().memory(), picture, 320 * 8) == 0;
}

// One press of the player's: a key or a pad button, and what the game shows once it has taken it.
struct Step {
  std::string name;
  uint16_t key;     // 0: a pad button
  uint32_t button;  // PadButton
  std::function<bool(const pc::VirtualPc&)> done;
  bool onPanel = true;  // pressed once the panel waits for a press (else: a page, the tray)
};

// Plays `steps` one after the other, each once the machine's panel waits for a press (a win's
// lamps are ended with the pad's click), then checks that each was done.
class Script {
 public:
  Script(ControlledHost& m, std::vector<Step> steps) : m_(m), steps_(std::move(steps)) {}
  void start() { look(); }
  std::vector<std::string> failures;
  size_t finished = 0;

 private:
  static constexpr Clocks LOOK = clocks_from_ms(5);
  static constexpr Clocks HOLD = clocks_from_ms(30);
  static constexpr Clocks LONGEST = clocks_from_ms(20000);

  void later(Clocks after, std::function<void()> a) { m_.at(m_.pc.now() + after, std::move(a)); }
  void press(uint16_t key, uint32_t button) {
    if (key) {
      m_.controls.key(m_.arrival(), key, true);
      later(HOLD, [this, key] { m_.controls.key(m_.arrival(), key, false); });
    } else {
      m_.controls.pad(m_.arrival(), 0, 0, button, 0.01);
      later(HOLD, [this] { m_.controls.pad(m_.arrival(), 0, 0, 0, 0.01); });
    }
  }
  // A win's lamps blink until a click: the pad's.
  void end_a_win() {
    if (m_.pc.mouse().pointer_visible() && !panel_listening() && any_line_bet() &&
        m_.pc.now() - clickedAt_ > clocks_from_ms(500)) {
      clickedAt_ = m_.pc.now();
      press(0, pc::PAD_CLICK);
    }
  }
  void look() {
    if (finished == steps_.size()) return;
    const Step& s = steps_[finished];
    if (!m_.pc.mouse().pointer_visible() || (s.onPanel && !panel_listening())) {
      end_a_win();
      later(LOOK, [this] { look(); });
      return;
    }
    press(s.key, s.button);
    begun_ = m_.pc.now();
    later(LOOK, [this] { check(); });
  }
  void check() {
    const Step& s = steps_[finished];
    if (!s.done(m_.pc)) {
      end_a_win();
      if (m_.pc.now() - begun_ < LONGEST) {
        later(LOOK, [this] { check(); });
        return;
      }
      failures.push_back(s.name);
    }
    ++finished;
    later(LOOK, [this] { look(); });
  }

  ControlledHost& m_;
  std::vector<Step> steps_;
  Clocks begun_ = 0, clickedAt_ = 0;
};

const std::filesystem::path& game_files() {
  static TestFolder folder;
  static const bool made = art::write_game_assets(folder.path()) == 0;
  EXPECT_TRUE(made);
  return folder.path();
}

// What the game started at START_TIME wins with the keys' spins and the pad's.
constexpr int64_t START_TIME = 852076808;
constexpr int WON_BY_KEYS = 20, WON_BY_PAD = 4;

// Every control by its key, then by its pad button, then the quit key. Each checks what it did.
std::vector<Step> every_control() {
  auto credits = [](int c) { return [c](const pc::VirtualPc&) { return machineState.credits == c; }; };
  auto bet = [](int line) { return [line](const pc::VirtualPc&) { return machineState.lineBets[line] > 0; }; };
  auto spun = [](const pc::VirtualPc&) { return !any_line_bet(); };
  auto collected = [](int out) { return [out](const pc::VirtualPc&) { return machineState.moneyOut == out && machineState.winnings == 0; }; };
  auto trayLeft = [](const pc::VirtualPc&) { return screenSave == nullptr; };
  auto page = [](uint8_t** picture) { return [picture](const pc::VirtualPc& pc) { return showing(pc, *picture); }; };
  auto left = [](uint8_t** picture) { return [picture](const pc::VirtualPc& pc) { return !showing(pc, *picture); }; };
  using namespace pc;
  return {
      {"Q: a 5 mk coin", SC_Q, 0, credits(5)},
      {"W: a 1 mk coin", SC_W, 0, credits(6)},
      {"1: line 1", SC_1, 0, bet(0)},
      {"2: line 2", SC_2, 0, bet(1)},
      {"3: line 3", SC_3, 0, bet(2)},
      {"4: line 4", SC_4, 0, bet(3)},
      {"5: line 5", SC_5, 0, bet(4)},
      {"Space: spin", SC_SPACE, 0, spun},
      {"2 again", SC_2, 0, bet(1)},
      {"Enter: spin", SC_ENTER, 0, spun},
      {"C: collect", SC_C, 0, collected(WON_BY_KEYS)},
      {"A: leave the tray", 0, PAD_A, trayLeft, false},
      {"H: the help page", SC_H, 0, page(&pictureF)},
      {"A: back from it", 0, PAD_A, left(&pictureF), false},
      {"P: the pay table", SC_P, 0, page(&pictureC)},
      {"A: back from it", 0, PAD_A, left(&pictureC), false},
      {"right shoulder: a 5 mk coin", 0, PAD_RIGHT_SHOULDER, credits(5)},
      {"Y: a 1 mk coin", 0, PAD_Y, credits(6)},
      {"2 for the pad's spin", SC_2, 0, bet(1)},
      {"B: spin", 0, PAD_B, spun},
      {"3 for the pad's spin", SC_3, 0, bet(2)},
      {"Start: spin", 0, PAD_START, spun},
      {"X: collect", 0, PAD_X, collected(WON_BY_KEYS + WON_BY_PAD)},
      {"A: leave the tray", 0, PAD_A, trayLeft, false},
      {"left shoulder: the help page", 0, PAD_LEFT_SHOULDER, page(&pictureF)},
      {"A: back", 0, PAD_A, left(&pictureF), false},
      {"Back: the pay table", 0, PAD_BACK, page(&pictureC)},
      {"A: back", 0, PAD_A, left(&pictureC), false},
      {"X key: quit", SC_X, 0, [](const pc::VirtualPc&) { return false; }},
  };
}

struct Played {
  int status = -1;
  std::vector<std::string> failures;
  size_t finished = 0;
  pc::Demo demo;
  int moneyIn = 0;
};

Played play_every_control(const std::filesystem::path& folder) {
  ControlledHost m;
  m.pc.files().set_working_folder(folder);
  m.pc.runtime().set_start_time(START_TIME);
  pc::Demo start;
  start.args = {"/G"};
  start.data = pc::data_prints(folder, game_data_files());
  start.files = pc::player_files(folder, game_player_files());
  pc::DemoRecorder recorder(m.pc, start);
  std::vector<Step> steps = every_control();
  Script script(m, std::move(steps));
  m.at(0, [&script] { script.start(); });
  Played p;
  p.status = m.pc.run_program(karmu_main, start.args);
  p.failures = script.failures;
  p.finished = script.finished;
  p.moneyIn = machineState.moneyIn;
  recorder.finish(p.status, game_outcome(), pc::player_files(folder, game_player_files()));
  p.demo = recorder.demo();
  return p;
}

TEST(ControlGame, EveryKeyAndPadButtonPressesItsControlAndTheRecordingReplays) {
  TestFolder folder;
  for (const std::string& name : game_data_files()) std::filesystem::copy_file(game_files() / name, folder / name);
  const Played p = play_every_control(folder.path());
  const size_t steps = every_control().size();
  EXPECT_EQ(p.status, 0);
  // The quit key ended the game: every step before it was taken and did what it should.
  EXPECT_EQ(p.finished, steps - 1);
  EXPECT_EQ(p.failures, std::vector<std::string>{});
  EXPECT_EQ(p.moneyIn, 5 + 1 + 5 + 1);

  TestFolder replayFolder;
  ASSERT_EQ(pc::prepare_replay_folder(p.demo, game_files(), replayFolder.path()), "");
  pc::ReplayHost r(p.demo);
  EXPECT_EQ(r.play({karmu_main, game_outcome, game_player_files()}, replayFolder.path()), "");
}

// A tap 3 screen pixels beside a control (the page's finger: a press and its release at once),
// taken at the host's 0th to 5th look in a service call after the panel is seen waiting: one of
// them is in the panel's own reading of the mouse. Each tap presses its control once, whichever
// call takes it.
TEST(ControlGame, ATapBesideAControlPressesItOnceInWhicheverCallItIsTaken) {
  struct Tap {
    const char* name;
    int x, y;  // screen pixels, beside the control's hot rectangle
    int credits, bets;  // what the game shows once it has taken the tap
  };
  const Tap taps[] = {
      {"left of the 5 mk slot", 229, 25, 5, 0}, {"above line 1", 31, 172, 4, 1}, {"above line 2", 74, 172, 3, 2},
      {"above line 3", 117, 172, 2, 3},         {"above line 4", 160, 172, 1, 4}, {"above line 5", 203, 172, 0, 5},
  };
  constexpr int MOST_CALLS_LATER = 5;
  for (int later = 0; later <= MOST_CALLS_LATER; ++later) {
    SCOPED_TRACE("taken " + std::to_string(later) + " calls later");
    TestFolder folder;
    for (const std::string& name : game_data_files()) std::filesystem::copy_file(game_files() / name, folder / name);
    ControlledHost m;
    m.pc.files().set_working_folder(folder.path());
    m.pc.runtime().set_start_time(START_TIME);
    size_t next = 0;
    std::vector<std::string> failures;
    std::function<void()> look = [&] {
      const int bets = static_cast<int>(std::count_if(std::begin(machineState.lineBets), std::end(machineState.lineBets),
                                                      [](int8_t b) { return b > 0; }));
      if (next > 0 && (machineState.credits != taps[next - 1].credits || bets != taps[next - 1].bets)) {
        failures.push_back(std::string(taps[next - 1].name) + ": " + std::to_string(machineState.credits) +
                           " credits, " + std::to_string(bets) + " bets");
        m.pc.request_close();
        return;
      }
      if (next == std::size(taps)) {
        m.pc.request_close();
        return;
      }
      if (!m.pc.mouse().pointer_visible() || !panel_listening()) {
        m.at(m.pc.now() + clocks_from_ms(5), look);
        return;
      }
      const Tap& t = taps[next++];
      m.at_call(later, [&m, t] {
        m.controls.mouse(m.arrival(), 2 * t.x, t.y, pc::MOUSE_LEFT, pc::ControlInput::TOUCH_MARGIN);
        m.controls.mouse(m.arrival(), 2 * t.x, t.y, 0, pc::ControlInput::TOUCH_MARGIN);
      });
      // The game has taken a tap well within a second.
      m.at(m.pc.now() + clocks_from_ms(1000), look);
    };
    m.at(0, look);
    m.pc.run_program(karmu_main, {"/G"});
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(next, std::size(taps));
  }
}

}  // namespace
