// The game's own spin on a virtual PC of its own: run_reels and evaluate_lines as the main loop
// calls them, with the program's generator or an ideal one. The virtual PC has one current
// machine and the game's state is global, so there is one spinner per process.
#pragma once

#include <cstdint>
#include <memory>

#include "par/reel_model.h"

namespace par {

class GameSpinner {
 public:
  // A headless host with the reel symbols cut from the generated sprite sheet, the machine's
  // picture on the screen and the game's state as at program start.
  GameSpinner();
  ~GameSpinner();
  GameSpinner(const GameSpinner&) = delete;
  GameSpinner& operator=(const GameSpinner&) = delete;

  // The program's generator, with this state.
  void use_program_generator(uint32_t state);
  // An ideal generator in its place (a Mersenne twister with this seed).
  void use_ideal_generator(uint64_t seed);
  uint32_t program_generator_state() const;

  void set_stops(const Stops& s);
  Stops stops() const;
  // One spin with these lines bet: run_reels, then evaluate_lines(0), which shows a win as the
  // main loop has it shown. Returns the win.
  int spin(int lineSet);

 private:
  struct Machine;
  std::unique_ptr<Machine> machine_;
};

}  // namespace par
