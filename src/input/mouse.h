// The mouse driver interface (INT 33h).
#pragma once

#include <cstdint>

int16_t mouse_reset();  // 1 when a driver and mouse are present
void mouse_show();
void mouse_hide();
void mouse_glide_to(int16_t x, int16_t y);
// INT 33h function 3 into regsOut: BX buttons, CX x 0..639, DX y.
void mouse_status();
// How many times mouse_status has been called (for telling which wait read the mouse last); a
// reading is counted as its call starts.
uint32_t mouse_status_reads();
