// The BIOS 8 x 8 graphics font that interrupt vector 43h points at.
#pragma once

#include <cstdint>

// 256 glyphs of 8 bytes, top row first, bit 7 the leftmost pixel; code page 437 positions.
extern const uint8_t BIOS_FONT_8X8[256 * 8];
