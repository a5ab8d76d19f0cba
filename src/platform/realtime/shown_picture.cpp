#include "platform/realtime/shown_picture.h"

#include <cstring>

#include "platform/pc.h"

namespace pc {

ShownPicture::ShownPicture(Layout layout) : layout_(layout), shown_(SCREEN_BYTES, 0), pixels_(SCREEN_BYTES, 0) {}

bool ShownPicture::changed(const Vga& vga) const {
  return redraw_ || vga.generation() != shownGeneration_ ||
         std::memcmp(vga.memory(), shown_.data(), SCREEN_BYTES) != 0;
}

const std::vector<uint32_t>& ShownPicture::take(const Vga& vga) {
  uint32_t palette[256];
  const auto& dac = vga.dac();
  for (int i = 0; i < 256; ++i) {
    const uint8_t r = dac_to_8bit(dac[i * 3]), g = dac_to_8bit(dac[i * 3 + 1]), b = dac_to_8bit(dac[i * 3 + 2]);
    if (layout_ == Layout::ARGB) {
      palette[i] = 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
    } else {
      const uint8_t bytes[4] = {r, g, b, 0xFF};
      std::memcpy(&palette[i], bytes, sizeof bytes);
    }
  }
  const uint8_t* src = vga.memory();
  for (size_t i = 0; i < SCREEN_BYTES; ++i) pixels_[i] = palette[src[i]];
  std::memcpy(shown_.data(), src, SCREEN_BYTES);
  shownGeneration_ = vga.generation();
  redraw_ = false;
  return pixels_;
}

}  // namespace pc
