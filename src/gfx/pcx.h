// PCX pictures: 320 x 200, 256 colours, run-length encoded, version 5.
#pragma once

#include <cstdint>

extern const uint8_t PCX_HEADER_TEMPLATE[16];

// 0 loaded; 1 no memory; 2 cannot open; 3 seek failed; 4 bytes 0..2 wrong; 5 bytes 3..15 wrong.
int16_t load_pcx(const char* fileName);
// 0 written; 2 cannot create; 1 a pixel byte could not be written.
int16_t save_pcx(const char* fileName);
