// Bets, coins and counters.
#pragma once

#include <cstdint>

void toggle_line_bet();
void light_line_button(int16_t line);
void unlight_line_button(int16_t line);
void animate_coin_slot(uint8_t kind);  // 0: the 5 mk slot; other: the 1 mk slot
void draw_counter(int16_t value, int16_t row);
