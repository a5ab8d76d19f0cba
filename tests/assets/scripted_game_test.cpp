// One scripted game with the generated pictures and tune, fingerprinted: the screen and the DAC at
// fixed points of the script, the speaker's level changes and its rendered sound, the console text
// and the statistics file. Any change of a pixel, a colour, a tone, a timing or a byte of output
// changes a fingerprint. The expected values were taken from the game as it plays now; when a
// change is meant to alter what the game shows or sounds, the failure prints the new values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/main.h"
#include "make_assets/assets.h"
#include "platform/headless_host.h"
#include "platform/speaker_render.h"
#include "support/scripted_game.h"
#include "support/test_folder.h"

namespace {

using namespace gametest;

// FNV-1a, 64 bits.
struct Fingerprint {
  uint64_t h = 0xcbf29ce484222325ull;
  void add(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  }
  template <class T>
  void add_value(const T& v) {
    add(&v, sizeof v);
  }
};

uint64_t screen_print(const pc::HeadlessHost& m) {
  Fingerprint f;
  f.add(m.pc().vga().memory(), pc::SCREEN_BYTES);
  f.add(m.pc().vga().dac().data(), m.pc().vga().dac().size());
  return f.h;
}

struct GameRun {
  int status = 0;
  std::vector<uint64_t> screens;
  uint64_t levels = 0, sound = 0, console = 0, statistics = 0;
  size_t levelChanges = 0;
};

// The intro with its music for 3 s, Esc, then three rounds of a coin, five bets and a spin (a click
// on no control after each, which ends a win's lamps), a collect, both pages, and quit.
GameRun play_scripted_game(int64_t startTime) {
  TestFolder folder;
  EXPECT_EQ(art::write_game_assets(folder.path()), 0);
  auto run = std::make_shared<GameRun>();
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  m.pc().runtime().set_start_time(startTime);
  auto snap = [run](pc::HeadlessHost& hm) { run->screens.push_back(screen_print(hm)); };
  script_whole_game(m, snap);
  run->status = m.run_program(karmu_main, {});

  const std::vector<pc::LevelChange> changes = m.pc().speaker().changes(0, m.now());
  run->levelChanges = changes.size();
  Fingerprint levels;
  for (const pc::LevelChange& c : changes) levels.add_value(c.time), levels.add_value(c.level);
  run->levels = levels.h;
  Fingerprint sound;
  for (float s : pc::render_speaker(m.pc().speaker().timeline(), 0, m.now(), 48000)) {
    const auto sample = static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    sound.add_value(sample);
  }
  run->sound = sound.h;
  Fingerprint console;
  console.add(m.pc().runtime().console_output().data(), m.pc().runtime().console_output().size());
  run->console = console.h;
  Fingerprint statistics;
  const std::string til = folder.read("karmu.til");
  statistics.add(til.data(), til.size());
  run->statistics = statistics.h;
  return *run;
}

std::string hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(v));
  return text;
}

TEST(ScriptedGame, PlaysTheSameScreensSoundAndOutputAsBefore) {
  // A start time whose three spins all win, so that the game also shows the tray.
  const GameRun run = play_scripted_game(852076801);
  ASSERT_EQ(run.status, 0);
  const std::vector<uint64_t> screens = {
      0xb89c20ab2bf88295ull, 0x52fa1852c4190078ull, 0x253d296fa8eb2205ull, 0x648de1e79c1c9d67ull,
      0xbfff8b6a0e845bfaull, 0xbe7961e6aadba6fcull, 0xd2c892024865cdd9ull, 0x7dc65f127e11aa78ull,
      0x9f75f944018bcf76ull, 0x8a82fa463b9dd5caull, 0xb3a95409866e7bceull, 0xb88888c55a9a0c90ull,
      0xf51f18ec6fdd8ca3ull, 0x2ec00598a6a458f6ull, 0x791c546fbb13b7beull};
  std::string got;
  for (uint64_t s : run.screens) got += hex(s) + ", ";
  EXPECT_EQ(run.screens, screens) << "screens now: " << got;
  EXPECT_EQ(run.levelChanges, 94879u);
  EXPECT_EQ(hex(run.levels), "0x4d4bad5242338362ull") << "speaker levels";
  EXPECT_EQ(hex(run.sound), "0x90005e366d45f1caull") << "rendered sound";
  EXPECT_EQ(hex(run.console), "0x6dc454f174997f3dull") << "console";
  EXPECT_EQ(hex(run.statistics), "0xe74625255f423b04ull") << "statistics file";
}

}  // namespace
