// Sprites: rectangles of pixels captured from the screen and drawn back.
#pragma once

#include <cstddef>
#include <cstdint>

// One block of width * height + 4 bytes: width, height, then the pixels row by row.
struct Sprite {
  uint16_t width;
  uint16_t height;
};
inline uint8_t* sprite_pixels(Sprite* s) { return reinterpret_cast<uint8_t*>(s) + 4; }
inline const uint8_t* sprite_pixels(const Sprite* s) { return reinterpret_cast<const uint8_t*>(s) + 4; }

uint16_t sprite_size(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void capture_sprite(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Sprite* sprite);
// transparentColour < 0: none. Rows at or below clipRow are not drawn.
void draw_sprite(int16_t x, int16_t y, int16_t transparentColour, const Sprite* sprite, int16_t clipRow);
void draw_sprite_layered(int16_t x, int16_t y, int16_t m, const Sprite* sprite, int16_t key);

// Buffers of the layered variant; the game never sets them.
extern const uint8_t* backdropPicture;  // 320 x 200, laid out like the screen
extern uint8_t* layerWorkBuffer;
extern size_t layerWorkBufferSize;
