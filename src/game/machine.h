// The machine's state and rules: reel strips, pay lines and the pay table.
#pragma once

#include <cstdint>

struct MachineState {
  int16_t credits;
  int16_t winnings;
  int16_t lastWin;
  // Money of this run. Kept wide so that a long run can never turn them negative.
  int32_t moneyIn;
  int32_t moneyOut;
  int8_t lineBets[5];
  uint8_t betSource;
  int8_t reelStops[3];
  int8_t winLines[5];
  int8_t lampPhase[7];
  int16_t lampCount;
  int16_t holdBackDivisor;
  int16_t trayLevel;
  int16_t trayFilled;
  int8_t pressedButton;
  int16_t speedDelay;
  uint8_t introMode;
  uint8_t pagesEnabled;
};

extern MachineState machineState;

constexpr int REEL_COUNT = 3;
constexpr int STRIP_LENGTH = 24;
constexpr int LINE_COUNT = 5;
constexpr int16_t ANY_SYMBOL = 99;
constexpr int16_t HOLD_BACK_DIVISOR = 8;
// Counters show three digits; a coin that would take the credits past this is refused.
constexpr int16_t COUNTER_MAX = 999;

extern const int8_t reelStrips[REEL_COUNT][STRIP_LENGTH + 2];
extern const int16_t PAY_TABLE[18][4];
extern const int8_t PAY_LINES[LINE_COUNT][REEL_COUNT];

int16_t match_line(int16_t offset0, int16_t offset1, int16_t offset2);
// mode 1: peek; any other value: present the win.
int16_t evaluate_lines(uint8_t mode);

// Program-start values of the machine state.
void reset_machine_state();
