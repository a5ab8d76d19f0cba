// The spin: the reels turn frame by frame and stop one after the other, left to right.
#include "game/spin.h"

#include "game/machine.h"
#include "game/sprites.h"
#include "gfx/sprite.h"
#include "input/mouse.h"
#include "platform/pc.h"
#include "sound/effects.h"

int8_t reelRunState[3];

namespace {

const int8_t REEL_RUN_START[3] = {REEL_SPINNING, REEL_SPINNING, REEL_SPINNING};

// A stop event wins over the hold-back only when the peek pays this much or less.
constexpr int16_t HOLD_BACK_WIN = 10;

void draw_symbol(int16_t x, int16_t y, int16_t transparent, int8_t symbol) {
  if (symbol < 0 || symbol > 9 || symbolSprites[symbol] == nullptr) return;
  draw_sprite(x, y, transparent, symbolSprites[symbol], 200);
}

void draw_all_reels(int16_t yOffset) {
  for (int16_t r = 0; r < REEL_COUNT; ++r) {
    draw_reel(r, machineState.reelStops[r], yOffset, 3, -1);
  }
}

}  // namespace

void draw_reel(int16_t reel, int16_t stop, int16_t yOffset, int16_t rows, int16_t transparent) {
  if (reel < 0 || reel >= REEL_COUNT || stop < 1 || stop > STRIP_LENGTH) return;
  const int16_t x = static_cast<int16_t>(75 + 53 * reel);
  if (rows > 2) draw_symbol(x, static_cast<int16_t>(yOffset + 90), transparent, reelStrips[reel][stop - 1]);
  draw_symbol(x, static_cast<int16_t>(yOffset + 110), transparent, reelStrips[reel][stop]);
  draw_symbol(x, static_cast<int16_t>(yOffset + 130), transparent, reelStrips[reel][stop + 1]);
}

void spin() {
  MachineState& s = machineState;
  pc::sound(300);
  pc::delay(static_cast<uint16_t>(s.speedDelay / 2 + 5));
  pc::nosound();
  for (int k = 0; k < LINE_COUNT; ++k) {
    if (s.lineBets[k] > 0) {
      mouse_hide();
      run_reels();
      mouse_show();
      wait_ticks(5);
      return;
    }
  }
}

void run_reels() {
  MachineState& s = machineState;
  for (int r = 0; r < REEL_COUNT; ++r) reelRunState[r] = REEL_RUN_START[r];

  // The jolt: one pixel up, then back in place.
  draw_all_reels(-1);
  wait_ticks(4);
  draw_all_reels(0);
  wait_ticks(3);

  while (reelRunState[2] != REEL_STOPPED) {
    for (int r = 0; r < REEL_COUNT; ++r) {
      if (reelRunState[r] == REEL_SPINNING) {
        s.reelStops[r] = static_cast<int8_t>(s.reelStops[r] - 1);
        if (s.reelStops[r] < 1) s.reelStops[r] = STRIP_LENGTH;
      }
    }

    // First half of the frame: a stopping reel one pixel low, a spinning one half a symbol high.
    for (int16_t r = 0; r < REEL_COUNT; ++r) {
      if (reelRunState[r] == REEL_STOPPING) {
        draw_reel(r, s.reelStops[r], 1, 3, -1);
        reelRunState[r] = REEL_SETTLING;
      } else if (reelRunState[r] == REEL_SPINNING) {
        draw_reel(r, s.reelStops[r], -10, 2, 255);
      }
    }
    pc::delay(static_cast<uint16_t>(s.speedDelay));

    // Second half: everything in place.
    for (int r = 0; r < REEL_COUNT; ++r) {
      if (reelRunState[r] == REEL_SETTLING) reelRunState[r] = REEL_STOPPED;
    }
    draw_all_reels(0);

    // The stop event goes to the leftmost reel still turning.
    if (pc::rand() % 15 == 0) {
      int r = 0;
      while (r < REEL_COUNT && reelRunState[r] != REEL_SPINNING) ++r;
      if (r < REEL_COUNT) {
        bool heldBack = false;
        if (r == 2) {
          const int draw = pc::rand();
          if (s.holdBackDivisor > 0 && draw % s.holdBackDivisor == 0) heldBack = evaluate_lines(1) > HOLD_BACK_WIN;
        }
        if (!heldBack) {
          reelRunState[r] = REEL_STOPPING;
          rattle(static_cast<int16_t>(pc::rand() % 40 + 190));
        }
      }
    }
    pc::delay(static_cast<uint16_t>(s.speedDelay));
  }
}
