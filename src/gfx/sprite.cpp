// Sprites: rectangles captured from the screen and drawn back, with a transparent colour and a
// bottom clipping row.
#include "gfx/sprite.h"

#include <cstring>

#include "gfx/draw.h"
#include "platform/pc.h"

const uint8_t* backdropPicture = nullptr;
uint8_t* layerWorkBuffer = nullptr;
size_t layerWorkBufferSize = 0;

namespace {

constexpr uint32_t SEGMENT = static_cast<uint32_t>(pc::VIDEO_SEGMENT_SIZE);
constexpr uint16_t BACKDROP_BYTES = 64000;

// Reads `count` screen bytes from `offset`; the offset wraps inside the segment as a 16-bit one does.
void read_span(const uint8_t* vram, uint16_t offset, uint8_t* dest, uint32_t count) {
  const uint32_t first = count < SEGMENT - offset ? count : SEGMENT - offset;
  std::memcpy(dest, vram + offset, first);
  if (count > first) std::memcpy(dest + first, vram, count - first);
}

// Writes `count` bytes to the screen from `offset` with one block move, cut at the end of the segment.
void write_span(uint8_t* vram, uint16_t offset, const uint8_t* src, uint32_t count) {
  if (count > SEGMENT - offset) count = SEGMENT - offset;
  std::memmove(vram + offset, src, count);
}

inline uint16_t pixel_count(uint16_t width, uint16_t height) {
  return static_cast<uint16_t>(static_cast<uint32_t>(width) * height);
}

// N pixels but those of colour `key`, which leave `dest` as it is. The compiler makes the loop
// one compare and blend of a vector register.
template <size_t N>
void see_through(uint8_t* dest, const uint8_t* src, uint8_t key) {
  uint8_t s[N], d[N];
  std::memcpy(s, src, N);
  std::memcpy(d, dest, N);
  for (size_t k = 0; k < N; ++k) d[k] = s[k] == key ? d[k] : s[k];
  std::memcpy(dest, d, N);
}

template <uint32_t BLOCK, class Draw>
void each_block(uint32_t count, Draw draw) {
  for (uint32_t i = 0; i + BLOCK < count; i += BLOCK) draw(i);
  draw(count - BLOCK);
}

// One row of `count` pixels in blocks of sixteen, the last block ending at the row's last pixel:
// it may overlap the block before it, which draws those pixels once more to the same result.
// Rows shorter than a block go in two blocks of eight, or pixel by pixel. The fixed-size blocks
// take a few instructions each, where a call to a block move would cost more than the whole row.
template <class Draw16, class Draw8, class Draw1>
void draw_row(uint32_t count, Draw16 draw16, Draw8 draw8, Draw1 draw1) {
  if (count >= 16) {
    each_block<16>(count, draw16);
  } else if (count >= 8) {
    each_block<8>(count, draw8);
  } else {
    for (uint32_t i = 0; i < count; ++i) draw1(i);
  }
}

void copy_pixels(uint8_t* dest, const uint8_t* src, uint32_t count) {
  draw_row(
      count, [=](uint32_t i) { std::memcpy(dest + i, src + i, 16); },
      [=](uint32_t i) { std::memcpy(dest + i, src + i, 8); }, [=](uint32_t i) { dest[i] = src[i]; });
}

// A row whose pixels of colour `key` leave the screen as it is: blocks of sixteen, one of eight,
// then single pixels. No block overlaps another, so none reads screen bytes that the one before
// it has just written (a slow read), and none needs a copy of its own.
inline void write_see_through(uint8_t* dest, const uint8_t* src, uint32_t count, uint8_t key) {
  uint32_t i = 0;
  for (; i + 16 <= count; i += 16) see_through<16>(dest + i, src + i, key);
  if (i + 8 <= count) {
    see_through<8>(dest + i, src + i, key);
    i += 8;
  }
  for (; i < count; ++i) {
    if (src[i] != key) dest[i] = src[i];
  }
}

}  // namespace

uint16_t sprite_size(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const uint16_t width = static_cast<uint16_t>(x2 - x1 + 1);
  const uint16_t height = static_cast<uint16_t>(y2 - y1 + 1);
  return static_cast<uint16_t>(pixel_count(width, height) + 4);
}

void capture_sprite(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Sprite* sprite) {
  // The caller's block holds sprite_size bytes; nothing is written past them, even for a
  // rectangle whose pixel count does not fit the 16-bit size.
  const uint16_t size = sprite_size(x1, y1, x2, y2);
  if (size < 4) return;
  const uint16_t width = static_cast<uint16_t>(x2 - x1 + 1);
  const uint16_t height = static_cast<uint16_t>(y2 - y1 + 1);
  sprite->width = width;
  sprite->height = height;
  const uint8_t* vram = video_to_read();
  uint8_t* out = sprite_pixels(sprite);
  uint32_t room = static_cast<uint32_t>(size) - 4;
  for (int32_t y = y1; y <= y2 && room > 0; ++y) {
    const uint32_t count = width < room ? width : room;
    read_span(vram, screen_offset(x1, static_cast<int16_t>(y)), out, count);
    out += count;
    room -= count;
  }
}

namespace {

// Draws `rows` rows of `width` pixels from `offset` on with `row(dest, src, count)`. When the whole
// area lies inside the segment no row is cut, and the rows go without a test each.
template <class Row>
void each_row(uint8_t* vram, uint16_t offset, const uint8_t* src, uint32_t width, uint32_t rows, Row row) {
  if (rows == 0) return;
  if (offset + (rows - 1) * SCREEN_WIDTH + width <= SEGMENT) {
    uint8_t* dest = vram + offset;
    for (uint32_t r = 0; r < rows; ++r, src += width, dest += SCREEN_WIDTH) row(dest, src, width);
    return;
  }
  for (uint32_t r = 0; r < rows; ++r, src += width, offset = static_cast<uint16_t>(offset + SCREEN_WIDTH)) {
    const uint32_t count = width < SEGMENT - offset ? width : SEGMENT - offset;
    row(vram + offset, src, count);
  }
}

// Rows of 17 to 32 pixels, the width of the reel symbols, in two blocks of sixteen: the first
// and the last, which overlap.
bool two_blocks(uint32_t count) { return count > 16 && count <= 32; }

void copy_two_blocks(uint8_t* dest, const uint8_t* src, uint32_t count) {
  uint8_t last[16];
  std::memcpy(last, src + count - 16, 16);
  std::memcpy(dest, src, 16);
  std::memcpy(dest + count - 16, last, 16);
}

}  // namespace

void draw_sprite(int16_t x, int16_t y, int16_t transparentColour, const Sprite* sprite, int16_t clipRow) {
  const uint16_t width = sprite->width;
  const uint16_t height = sprite->height;
  const uint16_t bytes = pixel_count(width, height);
  if (bytes == 0) return;
  // The work block is taken as always; without it nothing is drawn. The rows go to the screen
  // straight from the record (a heap block, never part of the frame buffer), which stays as it is.
  void* work = pc::malloc(bytes);
  if (work == nullptr) return;

  // Rows stop at the first one at or below clipRow, and at the end of the record's pixels (all
  // of them but where the 16-bit pixel count wrapped: then a division finds the last).
  uint32_t rows = static_cast<uint32_t>(width) * height == bytes ? height : bytes / width;
  const int32_t aboveClip = static_cast<int32_t>(clipRow) - y;
  if (aboveClip < static_cast<int32_t>(rows)) rows = aboveClip > 0 ? static_cast<uint32_t>(aboveClip) : 0;
  const uint8_t* pixels = sprite_pixels(sprite);
  const uint16_t offset = screen_offset(x, y);
  uint8_t* vram = video_area(offset, width, rows);
  // Each row is cut at the end of the segment; a see-through pixel keeps the screen's pixel.
  if (transparentColour >= 0) {
    const auto key = static_cast<uint8_t>(transparentColour);
    each_row(vram, offset, pixels, width, rows,
             [key](uint8_t* dest, const uint8_t* src, uint32_t count) { write_see_through(dest, src, count, key); });
  } else if (two_blocks(width)) {
    each_row(vram, offset, pixels, width, rows, [](uint8_t* dest, const uint8_t* src, uint32_t count) {
      if (two_blocks(count)) {
        copy_two_blocks(dest, src, count);
      } else {
        copy_pixels(dest, src, count);
      }
    });
  } else {
    each_row(vram, offset, pixels, width, rows, copy_pixels);
  }
  pc::free(work);
}

void draw_sprite_layered(int16_t x, int16_t y, int16_t m, const Sprite* sprite, int16_t key) {
  if (m < 0 || backdropPicture == nullptr || layerWorkBuffer == nullptr) return;
  const uint32_t width = sprite->width;
  const uint32_t height = sprite->height;
  const uint32_t rowLen = width + 2u * static_cast<uint32_t>(m);
  const uint32_t rows = height + 2u * static_cast<uint32_t>(m);
  if (static_cast<uint64_t>(rowLen) * rows > layerWorkBufferSize) return;
  const int16_t left = static_cast<int16_t>(x - m);
  const int16_t top = static_cast<int16_t>(y - m);

  // The area as the backdrop has it; bytes past the backdrop's 64000 read as colour 0.
  for (uint32_t j = 0; j < rows; ++j) {
    const uint16_t offset = screen_offset(left, static_cast<int16_t>(top + static_cast<int32_t>(j)));
    uint8_t* dest = layerWorkBuffer + j * rowLen;
    for (uint32_t i = 0; i < rowLen; ++i) {
      const uint16_t o = static_cast<uint16_t>(offset + i);
      dest[i] = o < BACKDROP_BYTES ? backdropPicture[o] : 0;
    }
  }

  // Sprite pixels go behind backdrop colours 0 and 104..255 and in front of 1..103. The record
  // holds the 16-bit product of its sides; rows past it are not read.
  const uint8_t* pixels = sprite_pixels(sprite);
  const uint32_t held = pixel_count(sprite->width, sprite->height);
  for (uint32_t j = 0; j < height && (j + 1) * width <= held; ++j) {
    uint8_t* dest = layerWorkBuffer + (m + j) * rowLen + m;
    for (uint32_t i = 0; i < width; ++i) {
      const uint8_t p = pixels[j * width + i];
      const int16_t signedP = static_cast<int8_t>(p);
      if (signedP != key && dest[i] >= 1 && dest[i] <= 103) dest[i] = p;
    }
  }

  uint8_t* vram = video_area(screen_offset(left, top), rowLen, rows);
  for (uint32_t j = 0; j < rows; ++j) {
    write_span(vram, screen_offset(left, static_cast<int16_t>(top + static_cast<int32_t>(j))),
               layerWorkBuffer + j * rowLen, rowLen);
  }
}
