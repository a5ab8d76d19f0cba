// The spin: reels turning and stopping.
#pragma once

#include <cstdint>

// Codes for a reel's run state, the state array for three reels, and the spin and drawing
// routines.
constexpr int8_t REEL_SPINNING = 0;
constexpr int8_t REEL_STOPPING = 1;
constexpr int8_t REEL_SETTLING = 2;
constexpr int8_t REEL_STOPPED = 3;

extern int8_t reelRunState[3];

void spin();
void run_reels();
void draw_reel(int16_t reel, int16_t stop, int16_t yOffset, int16_t rows, int16_t transparent);
