// The palette: DAC access, fades, the intro's colour flow and the blinking lamps.
#pragma once

#include <cstdint>

// 256 entries of red, green, blue, each 0..63; entry i's red is byte 3i.
struct Palette {
  uint8_t rgb[768];
};

extern Palette basePalette;  // the palette of the picture loaded last
extern int16_t driftR, driftG, driftB;
extern int32_t lampTickMark, winLampTickMark;

// Reserved entries of the machine's pictures.
constexpr int WIN_LAMP_FIRST = 240;    // 240..244: win lamp of line 0..4
constexpr int PANEL_LAMP_FIRST = 248;  // 248..252: lamp of line 0..4; 253: the bet lamp
constexpr int BET_LAMP = 253;
constexpr int FLOW_FIRST = 223;        // the intro picture's colour flow, 223..254
constexpr int FLOW_LAST = 254;

void read_dac(Palette& dest);
void fade_in(const Palette& target);
void fade_out();
void set_dac_color(int16_t r, int16_t g, int16_t b, int16_t index);
void cycle_colors(int16_t first, int16_t last);
void blink_lamps(int16_t count);
void blink_win_lamps();

// Program-start values of this module's state.
void reset_palette_state();
