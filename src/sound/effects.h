// Speaker effects and clock-tick waits.
#pragma once

#include <cstdint>

void beep(uint16_t hz, uint16_t ms);
void rattle(int16_t n);
void wait_ticks(int32_t n);
