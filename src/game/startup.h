// Start-up: intro, pictures, sprites, the machine on screen, speed calibration.
#pragma once

#include <cstdint>

int16_t start_up();
