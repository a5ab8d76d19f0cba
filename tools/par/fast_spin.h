// A fast model of the draws of the program's random-number generator through a spin: the same
// 15-bit generator and, for every spin, the same draws in the same order as run_reels and the
// win presentation take them, without the drawing and the sound. It lets the whole state of a
// run (generator and reels) be followed through hundreds of millions of spins. It is checked
// against the game's own code spin by spin (tests/par).
#pragma once

#include <cstdint>
#include <random>

#include "par/game_model.h"
#include "par/reel_model.h"

namespace par {

// The program's generator: a 32-bit state moved on as state * 1103515245 + 12345 (mod 2^32),
// each draw its bits 16..30, 0..32767. srand(seed) sets the state to the seed.
constexpr uint32_t GENERATOR_MULTIPLIER = 1103515245u;
constexpr uint32_t GENERATOR_INCREMENT = 12345u;
constexpr int DRAW_SHIFT = 16, DRAW_BITS = 15;
struct Generator {
  uint32_t state = 1;
  uint64_t draws = 0;  // counted for the figures, not part of the state
  int draw() {
    ++draws;
    state = state * GENERATOR_MULTIPLIER + GENERATOR_INCREMENT;
    return static_cast<int>((state >> DRAW_SHIFT) & ((1u << DRAW_BITS) - 1));
  }
  // The state after n draws, in a few steps.
  void skip(uint32_t n);
};

// Everything that decides the rest of a run with a fixed betting pattern.
struct RunState {
  Generator generator;
  Stops stops;
  // The generator state and the three positions packed into one number.
  uint64_t key() const {
    return generator.state | static_cast<uint64_t>(stops.p[0]) << 32 | static_cast<uint64_t>(stops.p[1]) << 40 |
           static_cast<uint64_t>(stops.p[2]) << 48;
  }
  bool operator==(const RunState& o) const { return key() == o.key(); }
};

// Draws of the spin's rattle when a reel is told to stop (length rand() % 40 + 190) and of the
// rattle that shows a win (length 500): two draws for every six units of length.
constexpr int STOP_RATTLE_SPREAD = 40;
constexpr int STOP_RATTLE_BASE = 190;
constexpr int WIN_RATTLE = 500;
constexpr uint32_t rattle_draws(int length) { return length > 0 ? 2 * static_cast<uint32_t>((length + 5) / 6) : 0; }

// A coin dropped into a slot: the rattle of its landing (5 mk: rand() % 100 + 300; 1 mk:
// rand() % 80 + 250). A coin paid into the tray by the collect button: the flash's place, two
// pauses, two pictures and the rattle's length (rand() % 50 + 100), then the rattle.
constexpr int COIN5_RATTLE_SPREAD = 100, COIN5_RATTLE_BASE = 300;
constexpr int COIN1_RATTLE_SPREAD = 80, COIN1_RATTLE_BASE = 250;
constexpr int PAID_COIN_DRAWS = 6;
constexpr int PAID_RATTLE_SPREAD = 50, PAID_RATTLE_BASE = 100;
template <typename G>
void drop_coin_draws(G& g, int value) {
  const bool five = value == 5;
  g.skip(rattle_draws(g.draw() % (five ? COIN5_RATTLE_SPREAD : COIN1_RATTLE_SPREAD) +
                      (five ? COIN5_RATTLE_BASE : COIN1_RATTLE_BASE)));
}
template <typename G>
void paid_coin_draws(G& g) {
  g.skip(PAID_COIN_DRAWS);
  g.skip(rattle_draws(g.draw() % PAID_RATTLE_SPREAD + PAID_RATTLE_BASE));
}
// The coins the collect button pays for these winnings: 5 mk while they are over 10, then 1 mk.
int paid_coins(int winnings);

// Start-up as the program does it: srand(seed), then one draw per reel for its stop.
RunState start_up_state(uint16_t seed, int positions);

// An ideal generator of 15-bit numbers in the program's place, for the same spin.
struct IdealGenerator {
  std::mt19937_64 engine;
  int draw() { return static_cast<int>(engine() & 0x7FFF); }
  // The draws of a rattle are independent of the spin's; they need not be taken.
  void skip(uint32_t) {}
};

// What happened in a spin, for the figures of its length and of the generator's tests.
struct SpinTrace {
  int turned[REELS] = {0, 0, 0};  // frames each reel turned
  int refusals = 0;               // stop events of the last reel held back
  int frames = 0;                 // frames of the run, the settling frame included
};

class FastSpin {
 public:
  FastSpin(const ReelModel& m, int holdBackDivisor, int lineSet);
  // One spin of the main loop with the bet lines of the set: run_reels, then the presentation of
  // a win. Returns the win and moves the generator and the stops on.
  template <typename G>
  int spin(G& g, Stops& stops, SpinTrace* trace = nullptr) const;
  int spin(RunState& s, SpinTrace* trace = nullptr) const { return spin(s.generator, s.stops, trace); }
  int line_set() const { return lineSet_; }

 private:
  const ReelModel& m_;
  const std::vector<int16_t>& win_;
  int holdBackDivisor_;
  int lineSet_;
};

template <typename G>
int FastSpin::spin(G& g, Stops& stops, SpinTrace* trace) const {
  int* p = stops.p;
  const int n = m_.positions;
  int turning = 0;  // the leftmost reel still turning; REELS when all are told to stop
  SpinTrace ignored;
  SpinTrace& t = trace ? *trace : ignored;
  t = SpinTrace{};
  while (turning < REELS) {
    ++t.frames;
    for (int r = turning; r < REELS; ++r) {
      p[r] = p[r] == 0 ? n - 1 : p[r] - 1;
      ++t.turned[r];
    }
    if (g.draw() % STOP_EVENT_DIVISOR != 0) continue;
    if (turning == REELS - 1) {
      const int draw = g.draw();
      if (holdBackDivisor_ > 0 && draw % holdBackDivisor_ == 0 && win_[m_.index(stops)] > m_.holdBackWin) {
        ++t.refusals;
        continue;
      }
    }
    ++turning;
    g.skip(rattle_draws(g.draw() % STOP_RATTLE_SPREAD + STOP_RATTLE_BASE));
  }
  // The frame in which the last reel settles still draws for a stop event.
  g.draw();
  ++t.frames;
  const int win = win_[m_.index(stops)];
  if (win > 0) g.skip(rattle_draws(WIN_RATTLE));
  return win;
}

}  // namespace par
