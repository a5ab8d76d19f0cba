// Mode 13h screen and drawing primitives, straight into the frame buffer.
//
// Offsets are 16-bit, so a single pixel always lands inside the 64 KiB segment. A block fill that
// would run past the segment's last byte is cut there.
#include "gfx/draw.h"

#include <algorithm>
#include <cstring>

#include "platform/pc.h"

namespace {

// Fills `count` bytes from `offset`, cut at the end of the segment.
void fill_span(uint8_t* vram, uint16_t offset, int32_t count, uint8_t colour) {
  if (count <= 0) return;
  const int32_t room = static_cast<int32_t>(pc::VIDEO_SEGMENT_SIZE) - offset;
  if (count > room) count = room;
  std::memset(vram + offset, colour, static_cast<size_t>(count));
}

inline void put_pixel(uint8_t* vram, int16_t x, int16_t y, uint8_t colour) { vram[screen_offset(x, y)] = colour; }

inline int16_t add16(int32_t a, int32_t b) { return static_cast<int16_t>(a + b); }

// 32-bit signed arithmetic that wraps like the machine's instead of overflowing.
inline int32_t mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t plus32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t minus32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int16_t mul16(int32_t a, int32_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)));
}

void set_mode(uint16_t mode) {
  pc::regsIn.ax = mode;
  pc::int86(pc::INT_VIDEO, &pc::regsIn, &pc::regsOut);
}

void plot4(uint8_t* vram, int16_t cx, int16_t cy, int16_t x, int16_t y, uint8_t colour) {
  put_pixel(vram, add16(cx, x), add16(cy, y), colour);
  put_pixel(vram, add16(cx, x), add16(cy, -y), colour);
  put_pixel(vram, add16(cx, -x), add16(cy, y), colour);
  put_pixel(vram, add16(cx, -x), add16(cy, -y), colour);
}

}  // namespace

void set_mode_13h() { set_mode(pc::MODE_13H); }

void set_text_mode() { set_mode(pc::MODE_TEXT); }

uint8_t get_pixel(int16_t x, int16_t y) { return video_to_read()[screen_offset(x, y)]; }

int16_t draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  const uint8_t c = static_cast<uint8_t>(colour);
  if (y1 == y2) {
    const int16_t left = x1 < x2 ? x1 : x2;
    const int16_t right = x1 < x2 ? x2 : x1;
    const uint16_t offset = screen_offset(left, y1);
    const int32_t count = static_cast<int32_t>(right) - left + 1;
    fill_span(video_area(offset, static_cast<uint32_t>(count), 1), offset, count, c);
    return 0;
  }
  const int32_t dx = static_cast<int32_t>(x2) - x1;
  const int32_t dy = static_cast<int32_t>(y2) - y1;
  // The line keeps to its box, but for one step past its end along the shorter side.
  const int32_t left = std::min(x1, x2) - 1, top = std::min(y1, y2) - 1;
  const int32_t sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
  const int32_t sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
  const int32_t adx = dx < 0 ? -dx : dx;
  const int32_t ady = dy < 0 ? -dy : dy;
  uint8_t* vram = video_area(screen_offset(static_cast<int16_t>(left), static_cast<int16_t>(top)),
                             static_cast<uint32_t>(adx + 3), static_cast<uint32_t>(ady + 3));
  int32_t e = 0;
  int16_t x = x1;
  int16_t y = y1;
  if (adx >= ady) {
    for (int32_t k = 0; k <= adx; ++k) {
      e += ady;
      if (e >= adx) {
        e -= adx;
        y = add16(y, sy);
      }
      put_pixel(vram, x, y, c);
      x = add16(x, sx);
    }
  } else {
    for (int32_t k = 0; k <= ady; ++k) {
      e += adx;
      if (e >= ady) {
        e -= ady;
        x = add16(x, sx);
      }
      put_pixel(vram, x, y, c);
      y = add16(y, sy);
    }
  }
  return 0;
}

void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  const int32_t width = static_cast<int32_t>(x2) - x1 + 1;
  if (width <= 0) return;  // x2 < x1: nothing to fill
  const int32_t rows = static_cast<int32_t>(y2) - y1 + 1;
  uint8_t* vram =
      video_area(screen_offset(x1, y1), static_cast<uint32_t>(width), rows > 0 ? static_cast<uint32_t>(rows) : 0);
  for (int32_t y = y1; y <= y2; ++y) {
    fill_span(vram, screen_offset(x1, static_cast<int16_t>(y)), width, static_cast<uint8_t>(colour));
  }
}

void draw_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t lightColour, int16_t darkColour,
                int16_t thickness) {
  for (int16_t i = 0; i < thickness; ++i) {
    const int16_t left = add16(x1, i), right = add16(x2, -i);
    const int16_t top = add16(y1, i), bottom = add16(y2, -i);
    draw_line(left, top, right, top, lightColour);
    draw_line(left, top, left, bottom, lightColour);
    draw_line(right, top, right, bottom, darkColour);
    draw_line(left, bottom, right, bottom, darkColour);
  }
}

// Midpoint ellipse over one quadrant, mirrored into the other three.
void draw_ellipse(int16_t cx, int16_t cy, int16_t a, int16_t colour, float ratio) {
  const uint8_t c = static_cast<uint8_t>(colour);
  uint8_t* vram = pc::video_memory();
  const int32_t A2 = mul16(a, a);
  const float ratio2 = ratio * ratio;
  const double quotient = static_cast<double>(A2) / static_cast<double>(ratio2);
  // A zero or vanishing ratio gives no usable vertical axis.
  if (!(quotient > -2147483648.0 && quotient < 2147483648.0)) return;
  const int32_t B2 = static_cast<int32_t>(quotient);

  int16_t x = a;
  int16_t y = 0;
  int32_t D = plus32(plus32(mul32(mul32(2, B2), mul16(a, a - 1)), B2), mul32(mul32(2, A2), minus32(1, B2)));

  // Each region advances one coordinate per step; the caps only matter far outside the sizes
  // that fit on the screen, where the 16-bit coordinates would wrap.
  for (int32_t step = 0; step < 65536 && mul32(B2, x) > mul32(A2, y); ++step) {
    plot4(vram, cx, cy, x, y, c);
    if (D >= 0) {
      x = add16(x, -1);
      D = minus32(D, mul32(mul32(4, B2), x));
    }
    D = plus32(D, mul32(mul32(2, A2), 2 * static_cast<int32_t>(y) + 3));
    y = add16(y, 1);
  }

  const int32_t xm1Squared = add16(mul16(x, x - 2), 1);
  D = plus32(plus32(mul32(mul32(mul32(2, A2), y), static_cast<int32_t>(y) + 1), mul32(mul32(2, B2), xm1Squared)),
             mul32(A2, minus32(1, mul32(2, B2))));
  for (int32_t step = 0; step < 65536 && x != -1; ++step) {
    plot4(vram, cx, cy, x, y, c);
    if (D <= 0) {
      y = add16(y, 1);
      D = plus32(D, mul32(mul32(4, A2), y));
    }
    D = plus32(D, mul32(mul32(2, B2), 3 - 2 * static_cast<int32_t>(x)));
    x = add16(x, -1);
  }
}

void draw_text(int16_t x, int16_t y, const char* text, int16_t colour) {
  const size_t length = std::strlen(text);
  const uint8_t* font = pc::getvect(pc::VECTOR_FONT_8X8).data;
  if (font == nullptr) return;
  const uint8_t c = static_cast<uint8_t>(colour);
  // Each glyph is 8 by 8 pixels, 9 apart; a text wider than the segment is the whole frame's.
  const uint32_t width = length == 0 ? 0 : static_cast<uint32_t>(std::min<size_t>(length, 65536) * 9 - 1);
  uint8_t* vram = video_area(screen_offset(x, y), width, 8);
  for (size_t n = 0; n < length; ++n) {
    const uint8_t* glyph = font + 8 * static_cast<unsigned char>(text[n]);
    for (int16_t r = 0; r < 8; ++r) {
      const uint8_t bits = glyph[r];
      for (int16_t k = 0; k < 8; ++k) {
        if (bits & (0x80 >> k)) put_pixel(vram, add16(x, k), add16(y, r), c);
      }
    }
    x = add16(x, 9);
  }
}
