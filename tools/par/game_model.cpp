/*
 * Builds the reel model by asking the game's own evaluation code for the wins and line pays, so
 * the tables follow the rules the program plays by. The lambdas pass stops and bets through the
 * global machineState, which game_model saves first and copies back once the model is built.
 * Nothing else may rely on that state in between.
 */
#include "par/game_model.h"

#include <cstring>
#include <stdexcept>

#include "game/machine.h"

namespace par {

int pay_table_row(const int symbols[REELS], int pay) {
  if (pay <= 0) return NO_ROW;
  constexpr int ROWS = sizeof(PAY_TABLE) / sizeof(PAY_TABLE[0]);
  for (int row = 0; row < ROWS; ++row) {
    bool matches = PAY_TABLE[row][3] == pay;
    for (int r = 0; r < REELS; ++r) {
      if (PAY_TABLE[row][r] != ANY_SYMBOL && PAY_TABLE[row][r] != symbols[r]) matches = false;
    }
    if (matches) return row;
  }
  // A positive pay that fits no row means the table and the evaluation disagree, so the build
  // stops here.
  throw std::logic_error("no pay-table row pays " + std::to_string(pay) + " for these symbols");
}

void set_game_stops(const Stops& s) {
  for (int r = 0; r < REELS; ++r) machineState.reelStops[r] = static_cast<int8_t>(s.p[r] + 1);
}

Stops stops_from_game(const int8_t reelStops[REELS]) {
  return Stops{{reelStops[0] - 1, reelStops[1] - 1, reelStops[2] - 1}};
}

void set_game_lines(int lineSet) {
  for (int k = 0; k < LINE_COUNT; ++k) machineState.lineBets[k] = (lineSet & (1 << k)) ? 1 : -1;
}

ReelModel game_model(int holdBackDivisor) {
  static_assert(REEL_COUNT == REELS && LINE_COUNT == LINES);
  MachineState saved;
  std::memcpy(&saved, &machineState, sizeof saved);

  std::vector<int> rowPays;
  for (const auto& row : PAY_TABLE) rowPays.push_back(row[3]);
  auto winOf = [](int lineSet, const Stops& s) {
    set_game_stops(s);
    set_game_lines(lineSet);
    return static_cast<int>(evaluate_lines(1));
  };
  auto rowOf = [](int line, const Stops& s) {
    set_game_stops(s);
    // The call passes only the line's offsets, so the stops have to be in machineState before it.
    const int pay = match_line(PAY_LINES[line][0], PAY_LINES[line][1], PAY_LINES[line][2]);
    int symbols[REELS];
    // Positions count from 0 but the game's stops from 1, hence the + 1: position 4 with offset 1
    // reads strip entry 6.
    for (int r = 0; r < REELS; ++r) symbols[r] = reelStrips[r][s.p[r] + 1 + PAY_LINES[line][r]];
    return pay_table_row(symbols, pay);
  };
  ReelModel m = build_model(STRIP_LENGTH, multiple_odds(STOP_EVENT_DIVISOR), multiple_odds(holdBackDivisor),
                            HOLD_BACK_WIN, rowPays, winOf, rowOf);
  std::memcpy(&machineState, &saved, sizeof saved);
  return m;
}

}  // namespace par
