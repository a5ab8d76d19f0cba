// Showing a win and paying the winnings into the tray.
#pragma once

#include <cstdint>

int16_t present_win(int16_t win);
int16_t collect_winnings();  // 0 done; -1 no screen buffer
