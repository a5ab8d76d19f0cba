// Mode 13h screen and drawing primitives. Pixel (x, y) is byte y * 320 + x of the frame buffer,
// the offset taken in 16 bits; every write stays inside the 64 KiB segment.
#pragma once

#include <cstdint>

#include "platform/pc.h"

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;

// 16-bit screen offset of pixel (x, y).
inline uint16_t screen_offset(int16_t x, int16_t y) {
  return static_cast<uint16_t>(static_cast<uint16_t>(y) * 320u + static_cast<uint16_t>(x));
}

// The frame buffer for writing `rows` rows of up to `width` pixels from `offset` on, each row 320
// bytes below the one before: the screen rows those bytes lie in are named to the machine
// (pc::video_rows), the whole frame when the area runs past the segment's end. Here in the
// header: every sprite drawn names its rows.
inline uint8_t* video_area(uint16_t offset, uint32_t width, uint32_t rows) {
  if (width == 0 || rows == 0) return pc::video_rows(0, 0);
  const uint64_t end = offset + static_cast<uint64_t>(rows - 1) * SCREEN_WIDTH + width;  // past the last byte
  if (end > pc::VIDEO_SEGMENT_SIZE) return pc::video_memory();
  const uint32_t first = offset / SCREEN_WIDTH, last = static_cast<uint32_t>((end - 1) / SCREEN_WIDTH);
  return pc::video_rows(static_cast<int16_t>(first), static_cast<int16_t>(last - first + 1));
}
// The frame buffer for reading only: no row is written.
inline const uint8_t* video_to_read() { return pc::video_rows(0, 0); }

void set_mode_13h();
void set_text_mode();
uint8_t get_pixel(int16_t x, int16_t y);
int16_t draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void draw_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t lightColour, int16_t darkColour,
                int16_t thickness);
void draw_ellipse(int16_t cx, int16_t cy, int16_t a, int16_t colour, float ratio);
void draw_text(int16_t x, int16_t y, const char* text, int16_t colour);
