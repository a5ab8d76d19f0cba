// karmu_shot [--english] OUTDIR [GAMEDIR]: plays a short scripted game on the headless host and
// saves screenshots as PNG files in OUTDIR: the intro, the machine, a spin, a win, the tray after
// the payout and both picture pages. The game uses the pictures and the tune of GAMEDIR, copied
// into a scratch folder so that its statistics file stays untouched; without GAMEDIR they are
// generated there. With --english the game reads the English pictures (GAMEDIR/en) before the
// others, and the screenshots' names end in "_en".
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "game/machine.h"
#include "game/main.h"
#include "game/outcome.h"
#include "gfx/palette.h"
#include "make_assets/assets.h"
#include "platform/export/export.h"
#include "platform/headless_host.h"
#include "platform/port/game_folders.h"

namespace {

namespace fs = std::filesystem;
using pc::clocks_from_ms;
using pc::HeadlessHost;

fs::path outDir;
std::string shotSuffix;
int saved = 0;

void shot(HeadlessHost& m, const std::string& name) {
  fs::path file = outDir / (name + shotSuffix + ".png");
  if (pc::save_screen_png(m.pc().vga(), file)) {
    ++saved;
    std::printf("%s\n", file.string().c_str());
  } else {
    std::fprintf(stderr, "karmu_shot: could not write %s\n", file.string().c_str());
  }
}

// Screen positions of the controls.
constexpr int LINE_X[5] = {31, 74, 117, 160, 203};
constexpr int LINE_Y = 181;
constexpr int SPIN_X = 285, SPIN_Y = 183;
constexpr int COIN5_X = 234, COIN5_Y = 25;
constexpr int COLLECT_X = 247, COLLECT_Y = 60;
constexpr int PAGE_C_X = 295, PAGE_C_Y = 60;
constexpr int PAGE_F_X = 154, PAGE_F_Y = 14;
constexpr int QUIT_X = 256, QUIT_Y = 22;
constexpr int NOWHERE_X = 100, NOWHERE_Y = 40;  // the marquee: no control there

bool spinShot = false;
bool won = false;
int winningsBefore = 0;
int spins = 0;

// A click at a moment of the timeline.
void click_at(HeadlessHost& m, pc::Clocks t, int x, int y) {
  m.mouse_screen_at(t, x, y, 0);
  m.mouse_screen_at(t + clocks_from_ms(2), x, y, 1);
  m.mouse_screen_at(t + clocks_from_ms(82), x, y, 0);
}

void play_round(HeadlessHost& m);

// After a win the game blinks the winning lines until a click, and the payout view waits on its
// own clock, so both are handled on the timeline: a watcher looks for the win for a while after
// each spin.
// Once the win has been counted up, waits for a moment when a winning line's lamp is bright.
void win_picture(HeadlessHost& m, int tries) {
  bool bright = false;
  for (int k = 0; k < 5; ++k) {
    int e = 3 * (240 + k);
    if (machineState.winLines[k] > 0 && m.pc().vga().dac()[static_cast<size_t>(e)] != basePalette.rgb[e]) bright = true;
  }
  if (bright || tries == 0) {
    shot(m, "win");
    const pc::Clocks t = m.now() + clocks_from_ms(100);
    click_at(m, t, NOWHERE_X, NOWHERE_Y);
    if (machineState.winnings >= 12 || spins >= 40) {
      won = true;
      // Collect: the coins drop into the tray, then the view waits for a click.
      click_at(m, t + clocks_from_ms(900), COLLECT_X, COLLECT_Y);
      m.at(t + clocks_from_ms(14000), [](HeadlessHost& mm) { shot(mm, "tray"); });
      click_at(m, t + clocks_from_ms(14200), NOWHERE_X, NOWHERE_Y);
    }
    return;
  }
  m.at(m.now() + clocks_from_ms(20), [tries](HeadlessHost& mm) { win_picture(mm, tries - 1); });
}

void watch_for_win(HeadlessHost& m, pc::Clocks until) {
  // present_win adds the win to the winnings once it has counted it up.
  if (machineState.winnings > winningsBefore) {
    m.at(m.now() + clocks_from_ms(300), [](HeadlessHost& mm) { win_picture(mm, 100); });
    return;
  }
  if (m.now() < until) m.at(m.now() + clocks_from_ms(250), [until](HeadlessHost& mm) { watch_for_win(mm, until); });
}

void after_spin(HeadlessHost& m) {
  if (won) {
    m.then_click(PAGE_C_X, PAGE_C_Y);
    m.then([](HeadlessHost& mm) { shot(mm, "page_c"); });
    m.then_click(NOWHERE_X, NOWHERE_Y);
    m.then_click(PAGE_F_X, PAGE_F_Y);
    m.then([](HeadlessHost& mm) { shot(mm, "page_f"); });
    m.then_click(NOWHERE_X, NOWHERE_Y);
    m.then_click(QUIT_X, QUIT_Y);
    return;
  }
  if (++spins > 60) {
    std::fprintf(stderr, "karmu_shot: no win in %d spins\n", spins);
    m.then_click(QUIT_X, QUIT_Y);
    return;
  }
  play_round(m);
}

// Bets every line and spins.
void play_round(HeadlessHost& m) {
  if (machineState.credits < 5) m.then_click(COIN5_X, COIN5_Y);
  for (int k = 0; k < 5; ++k) m.then_click(LINE_X[k], LINE_Y);
  m.then([](HeadlessHost& mm) {
    const pc::Clocks t = mm.now();
    winningsBefore = machineState.winnings;
    click_at(mm, t, SPIN_X, SPIN_Y);
    if (!spinShot) {
      spinShot = true;
      mm.at(t + clocks_from_ms(900), [](HeadlessHost& m2) { shot(m2, "spin"); });
    }
    watch_for_win(mm, t + clocks_from_ms(20000));
  });
  m.then(after_spin);
}

}  // namespace

int main(int argc, char** argv) {
  const bool english = argc > 1 && std::string(argv[1]) == "--english";
  if (english) {
    shotSuffix = "_en";
    --argc;
    ++argv;
  }
  // An option it does not know (--help among them) is no folder name: say the usage, write nothing.
  const bool unknownOption = argc > 1 && argv[1][0] == '-';
  if (argc < 2 || argc > 3 || unknownOption) {
    const bool help = unknownOption && std::string(argv[1]) == "--help";
    std::fprintf(help ? stdout : stderr, "usage: karmu_shot [--english] OUTDIR [GAMEDIR]\n");
    return help ? 0 : 2;
  }
  outDir = argv[1];
  std::error_code ec;
  fs::create_directories(outDir, ec);
  const fs::path scratch = fs::temp_directory_path() / ("karmu_shot_" + std::to_string(::getpid()));
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch, ec);
  bool ready = true;
  if (argc == 3) {
    for (const std::string& name : game_data_files()) ready = ready && fs::copy_file(fs::path(argv[2]) / name, scratch / name, ec);
  } else {
    ready = art::write_game_assets(scratch) == 0;
  }
  const fs::path englishDir = scratch / pc::ENGLISH_FOLDER;
  if (english && argc == 3) {
    fs::create_directories(englishDir, ec);
    for (const std::string& name : game_picture_files())
      ready = ready && fs::copy_file(fs::path(argv[2]) / pc::ENGLISH_FOLDER / name, englishDir / name, ec);
  } else if (english) {
    ready = ready && art::write_pictures(englishDir, art::ENGLISH) == 0;
  }
  if (!ready) {
    std::fprintf(stderr, "karmu_shot: the game files are missing\n");
    fs::remove_all(scratch, ec);
    return 1;
  }
  const fs::path gameDir = scratch;

  HeadlessHost m;
  m.pc().files().set_working_folder(gameDir);
  if (english) {
    // The player's folder is read before the language layer: an empty one of its own.
    const fs::path player = scratch / "player";
    fs::create_directories(player, ec);
    m.pc().files().set_folders(player, gameDir);
    m.pc().files().set_language_folder(englishDir);
  }
  m.set_time_limit(static_cast<pc::Clocks>(1800) * pc::PIT_HZ);
  // The intro with its music: a picture after a few seconds, then Esc ends it.
  m.at(clocks_from_ms(3000), [](HeadlessHost& mm) { shot(mm, "intro"); });
  m.key_at(clocks_from_ms(3500), pc::SC_ESC);
  m.then([](HeadlessHost& mm) { shot(mm, "machine"); });
  m.then([](HeadlessHost& mm) { play_round(mm); });
  int status = m.run_program(karmu_main, {});
  if (status != 0) {
    shot(m, "end");
    std::fprintf(stderr, "karmu_shot: stopped at %.1f s, mouse %d,%d buttons %d, %zu script actions left\n", pc::ms_from_clocks(m.now()) / 1000, m.pc().mouse().x(), m.pc().mouse().y(), m.pc().mouse().buttons(), m.script_left());
  }
  std::printf("game ended with status %d, %d pictures saved\n", status, saved);
  fs::remove_all(scratch, ec);
  return status == 0 && saved >= 7 ? 0 : 1;
}
