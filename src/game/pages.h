// The two full-screen picture pages.
#pragma once

#include <cstdint>

void show_picture_c();
int16_t show_picture_f();  // 0 shown; -1 no buffer
// Waits for a full click of the left button (press, then release).
void wait_full_click();
