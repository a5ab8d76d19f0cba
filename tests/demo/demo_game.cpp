#include "demo_game.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "game/main.h"
#include "game/sprites.h"
#include "make_assets/assets.h"
#include "platform/demo/recorder.h"
#include "support/game_controls.h"
#include "support/test_folder.h"

namespace demotest {

using namespace gametest;

void put_game_files(const std::filesystem::path& folder) {
  static TestFolder generated;
  static const bool made = art::write_game_assets(generated.path()) == 0;
  ASSERT_TRUE(made);
  for (const std::string& name : game_data_files()) {
    std::filesystem::copy_file(generated / name, folder / name, std::filesystem::copy_options::overwrite_existing);
  }
}

namespace {

// The player of the scripted game: each step, run when the game waits for input, makes one click,
// chosen by what the game is doing, and queues the next step. (Every step gives the game input,
// so that the recording host's idle polls stop only where the input is.)
struct Player : std::enable_shared_from_this<Player> {
  enum Stage { COIN, LINES, SPIN_BUTTON, AFTER_SPIN, AFTER_COLLECT, LEAVE_PAGE_C, PAGE_F_BUTTON, LEAVE_PAGE_F,
               QUIT_BUTTON, DONE };
  int rounds = 0;
  int round = 0;
  int line = 0;
  Stage stage = COIN;

  void click(pc::HeadlessHost& m, Point p, Stage next) {
    m.then_click(p.x, p.y);
    stage = next;
    if (stage != DONE) m.then([self = shared_from_this()](pc::HeadlessHost& hm) { self->step(hm); });
  }
  void step(pc::HeadlessHost& m) {
    switch (stage) {
      case COIN: click(m, COIN5, LINES); break;
      case LINES: {
        const Point button = line_button(line);
        click(m, button, ++line == 5 ? SPIN_BUTTON : LINES);
        break;
      }
      case SPIN_BUTTON: click(m, SPIN, AFTER_SPIN); break;
      case AFTER_SPIN:
        // The bets stay until a win's lamps have blinked to a click.
        if (any_line_bet()) {
          click(m, NOWHERE, AFTER_SPIN);
        } else {
          line = 0;
          const bool more = ++round < rounds;
          click(m, more ? COIN5 : COLLECT, more ? LINES : AFTER_COLLECT);
        }
        break;
      case AFTER_COLLECT:
        // The tray view holds the screen buffer until a click.
        click(m, screenSave != nullptr ? NOWHERE : PAGE_C, screenSave != nullptr ? AFTER_COLLECT : LEAVE_PAGE_C);
        break;
      case LEAVE_PAGE_C: click(m, NOWHERE, PAGE_F_BUTTON); break;
      case PAGE_F_BUTTON: click(m, PAGE_F, LEAVE_PAGE_F); break;
      case LEAVE_PAGE_F: click(m, NOWHERE, QUIT_BUTTON); break;
      case QUIT_BUTTON: click(m, QUIT, DONE); break;
      case DONE: return;
    }
  }
};

void play_rounds(pc::HeadlessHost& m, int rounds) {
  auto player = std::make_shared<Player>();
  player->rounds = rounds;
  m.then([player](pc::HeadlessHost& hm) { player->step(hm); });
}

}  // namespace

int play_game(pc::HeadlessHost& m, const std::vector<std::string>& args, int rounds) {
  // The intro's music polls no input the script sees: Esc goes on the timeline.
  const bool intro = args.empty() || (args[0] != "/G" && args[0] != "/g");
  if (intro) m.key_at(pc::clocks_from_ms(3000), pc::SC_ESC);
  play_rounds(m, rounds);
  return m.run_program(karmu_main, args);
}

Recording record_game(const std::filesystem::path& folder, int64_t startTime, const std::vector<std::string>& args,
                      int rounds, int format) {
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder);
  m.pc().runtime().set_start_time(startTime);
  pc::Demo start;
  start.format = format;
  start.args = args;
  start.data = pc::data_prints(folder, game_data_files());
  start.files = pc::player_files(folder, game_player_files());
  pc::DemoRecorder recorder(m.pc(), start);

  Recording r;
  r.status = play_game(m, args, rounds);
  r.figures = game_outcome();
  recorder.finish(r.status, r.figures, pc::player_files(folder, game_player_files()));
  r.demo = recorder.demo();
  std::ifstream in(folder / "karmu.til", std::ios::binary);
  r.statistics.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

RecordedFolder::RecordedFolder(int rounds) {
  put_game_files(folder.path());
  recording = record_game(folder.path(), 852076801, {}, rounds);
  demoFile = (folder / "game.demo").string();
  folder.write("game.demo", pc::format_demo(recording.demo));
}

pc::ReplayedProgram replayed_game() { return {karmu_main, game_outcome, game_player_files()}; }

std::string replay(const pc::Demo& demo, const std::filesystem::path& dataFolder) {
  TestFolder folder;
  const std::string prepared = pc::prepare_replay_folder(demo, dataFolder, folder.path());
  if (!prepared.empty()) return prepared;
  pc::ReplayHost m(demo);
  return m.play(replayed_game(), folder.path());
}

}  // namespace demotest
