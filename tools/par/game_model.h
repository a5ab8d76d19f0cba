// The machine's own model: its reel strips, pay table and pay lines, its win evaluation and the
// odds of its spin, as the program has them.
#pragma once

#include "par/reel_model.h"

namespace par {

// A stop event happens when a draw is a multiple of this (one frame in 15).
constexpr int STOP_EVENT_DIVISOR = 15;
// The spin holds the last reel back only when the peek win is above this.
constexpr int HOLD_BACK_WIN = 10;

// The game's reels, pay table and pay lines, with the win of every set of bet lines taken from
// evaluate_lines in peek mode and each line's pay from match_line. The odds are those of an ideal
// generator of 15-bit numbers. Sets machineState's stops and bets while it works and puts them
// back after.
ReelModel game_model(int holdBackDivisor);

// The pay-table row that gives `pay` to these three symbols (the first row that matches them and
// pays that much), or NO_ROW when the pay is 0.
int pay_table_row(const int symbols[REELS], int pay);

// The game's stop numbers (1..24) of a state and back.
void set_game_stops(const Stops& s);
Stops stops_from_game(const int8_t reelStops[REELS]);
// The game's line bets of a set (1 bet, -1 not).
void set_game_lines(int lineSet);

}  // namespace par
