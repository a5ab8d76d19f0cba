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
#include "platform/headless_host.h"

namespace par {

// The headless host keeps only the speaker's recent states, so a run of any length takes the
// same memory.
struct GameSpinner::Machine {
  pc::HeadlessHost headless;
  std::mt19937 ideal;
};

GameSpinner::GameSpinner() : machine_(std::make_unique<Machine>()) {
  // A run of a million spins lasts weeks of virtual time.
  machine_->headless.set_time_limit(UINT64_MAX);
  reset_program_state();
  set_mode_13h();
  art::draw_picture('B');
  if (cut_sheet_sprites() != 0) throw std::runtime_error("the sprite sheet could not be cut");
  art::draw_picture('A');
  machineState.speedDelay = 0;
}

GameSpinner::~GameSpinner() = default;

void GameSpinner::use_program_generator(uint32_t state) {
  machine_->headless.pc().runtime().set_rand_source({});
  pc::srand(state);
}

void GameSpinner::use_ideal_generator(uint64_t seed) {
  std::seed_seq words{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
  machine_->ideal.seed(words);
  machine_->headless.pc().runtime().set_rand_source([this] { return static_cast<int>(machine_->ideal() & 0x7FFF); });
}

uint32_t GameSpinner::program_generator_state() const { return machine_->headless.pc().runtime().rand_state(); }

void GameSpinner::set_stops(const Stops& s) { set_game_stops(s); }

Stops GameSpinner::stops() const { return stops_from_game(machineState.reelStops); }

int GameSpinner::spin(int lineSet) {
  set_game_lines(lineSet);
  // The win is counted into the winnings; emptied here so that they never reach the counter's limit.
  machineState.winnings = 0;
  run_reels();
  return evaluate_lines(0);
}

}  // namespace par
