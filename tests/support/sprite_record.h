// A sprite record held in a plain vector for tests: width, height, then the pixels.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/sprite.h"

inline std::vector<uint8_t> make_sprite(uint16_t width, uint16_t height, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> block(4 + pixels.size());
  std::memcpy(block.data(), &width, 2);
  std::memcpy(block.data() + 2, &height, 2);
  if (!pixels.empty()) std::memcpy(block.data() + 4, pixels.data(), pixels.size());
  return block;
}

inline const Sprite* as_sprite(const std::vector<uint8_t>& block) { return reinterpret_cast<const Sprite*>(block.data()); }
