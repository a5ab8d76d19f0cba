// Machine state, reel strips, pay lines and the pay table, and their evaluation.
#include "game/machine.h"

#include "game/payout.h"

MachineState machineState;

// Index 0 repeats index 24 and index 25 repeats index 1, so that the three rows of any stop
// position 1..24 are read without wrapping.
const int8_t reelStrips[REEL_COUNT][STRIP_LENGTH + 2] = {
    {4, 3, 8, 2, 4, 3, 2, 5, 0, 7, 3, 2, 8, 6, 8, 8, 5, 4, 3, 5, 4, 2, 4, 5, 4, 3},
    {7, 3, 4, 0, 6, 5, 0, 2, 4, 2, 8, 6, 4, 4, 5, 6, 7, 3, 2, 4, 2, 0, 6, 8, 7, 3},
    {9, 3, 7, 5, 6, 4, 9, 3, 6, 0, 9, 5, 6, 3, 9, 8, 2, 4, 4, 3, 2, 9, 8, 1, 9, 3},
};

// Symbol on reel 0, reel 1, reel 2, pay. Exact rows first; wildcard rows 15..17 after them.
const int16_t PAY_TABLE[18][4] = {
    {3, 3, 3, 20},  {8, 8, 8, 20},  {8, 8, 9, 20},  {4, 4, 4, 15},
    {4, 4, 9, 15},  {6, 6, 6, 10},  {5, 5, 5, 10},  {2, 2, 2, 10},
    {6, 6, 9, 10},  {5, 5, 9, 10},  {2, 2, 9, 10},  {7, 7, 7, 8},
    {7, 7, 9, 8},   {0, 0, 0, 8},   {0, 0, 1, 8},   {0, 0, ANY_SYMBOL, 4},
    {ANY_SYMBOL, ANY_SYMBOL, 1, 4}, {0, ANY_SYMBOL, ANY_SYMBOL, 2},
};

// Row offset of each pay line on each reel: -1 top, 0 middle, +1 bottom.
const int8_t PAY_LINES[LINE_COUNT][REEL_COUNT] = {
    {0, 0, 0}, {1, 1, 1}, {-1, -1, -1}, {1, 0, -1}, {-1, 0, 1},
};

void reset_machine_state() {
  MachineState& s = machineState;
  s = MachineState{};
  for (auto& v : s.lineBets) v = -1;
  for (auto& v : s.winLines) v = -1;
  for (auto& v : s.lampPhase) v = -1;
  for (auto& v : s.reelStops) v = 1;
  s.holdBackDivisor = HOLD_BACK_DIVISOR;
  s.pagesEnabled = 1;
}

int16_t match_line(int16_t offset0, int16_t offset1, int16_t offset2) {
  const int16_t offsets[REEL_COUNT] = {offset0, offset1, offset2};
  int16_t symbols[REEL_COUNT];
  for (int r = 0; r < REEL_COUNT; ++r) {
    // Stops 1..24 and offsets -1..+1 stay inside the strip; anything else shows no symbol.
    const int index = machineState.reelStops[r] + offsets[r];
    if (index < 0 || index > STRIP_LENGTH + 1) return 0;
    symbols[r] = reelStrips[r][index];
  }
  for (int row = 0; row < 15; ++row) {
    if (PAY_TABLE[row][0] == symbols[0] && PAY_TABLE[row][1] == symbols[1] && PAY_TABLE[row][2] == symbols[2]) {
      return PAY_TABLE[row][3];
    }
  }
  for (int row = 15; row < 18; ++row) {
    bool match = true;
    for (int r = 0; r < REEL_COUNT; ++r) {
      if (PAY_TABLE[row][r] != ANY_SYMBOL && PAY_TABLE[row][r] != symbols[r]) match = false;
    }
    if (match) return PAY_TABLE[row][3];
  }
  return 0;
}

int16_t evaluate_lines(uint8_t mode) {
  MachineState& s = machineState;
  for (auto& v : s.winLines) v = -1;
  int16_t best = 0;
  int16_t count = 0;
  for (int k = 0; k < LINE_COUNT; ++k) {
    if (s.lineBets[k] > 0) {
      const int16_t pay = match_line(PAY_LINES[k][0], PAY_LINES[k][1], PAY_LINES[k][2]);
      if (pay > 0) {
        if (pay > best) best = pay;
        ++count;
        s.winLines[k] = 1;
      }
    }
  }
  const int16_t win = static_cast<int16_t>(best * count);
  if (mode == 1) return win;
  if (win <= 0) return 0;
  return present_win(win);
}
