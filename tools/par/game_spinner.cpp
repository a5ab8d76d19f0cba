// Every use of the virtual PC by the odds tool is in this file.
#include "par/game_spinner.h"

#include <random>
#include <stdexcept>

#include "game/machine.h"
#include "game/main.h"
#include "game/spin.h"
#include "game/sprites.h"
#include "gfx/draw.h"
#include "make_assets/assets.h"
#include "par/game_model.h"
#include "platform/headless.h"

namespace par {

struct GameSpinner::Machine {
  pc::HeadlessMachine pc;
  std::mt19937 ideal;
  int spinsSinceSound = 0;
};

namespace {
// The speaker's record of tones is let go every this many spins.
constexpr int SOUND_RECORD_SPINS = 256;
}  // namespace

GameSpinner::GameSpinner() : machine_(std::make_unique<Machine>()) {
  // A run of a million spins lasts weeks of virtual time.
  machine_->pc.set_time_limit(UINT64_MAX);
  reset_program_state();
  set_mode_13h();
  art::draw_picture('B');
  if (cut_sheet_sprites() != 0) throw std::runtime_error("the sprite sheet could not be cut");
  art::draw_picture('A');
  machineState.speedDelay = 0;
}

GameSpinner::~GameSpinner() = default;

void GameSpinner::use_program_generator(uint32_t state) {
  machine_->pc.set_rand_source({});
  pc::srand(state);
}

void GameSpinner::use_ideal_generator(uint64_t seed) {
  std::seed_seq words{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
  machine_->ideal.seed(words);
  machine_->pc.set_rand_source([this] { return static_cast<int>(machine_->ideal() & 0x7FFF); });
}

uint32_t GameSpinner::program_generator_state() const { return machine_->pc.rand_seed(); }

void GameSpinner::set_stops(const Stops& s) { set_game_stops(s); }

Stops GameSpinner::stops() const { return stops_from_game(machineState.reelStops); }

int GameSpinner::spin(int lineSet) {
  set_game_lines(lineSet);
  // The win is counted into the winnings; emptied here so that they never reach the counter's limit.
  machineState.winnings = 0;
  run_reels();
  const int win = evaluate_lines(0);
  if (++machine_->spinsSinceSound == SOUND_RECORD_SPINS) {
    machine_->spinsSinceSound = 0;
    machine_->pc.forget_speaker_before(machine_->pc.now());
  }
  return win;
}

}  // namespace par
