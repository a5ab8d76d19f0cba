// The picture a host shows: the frame buffer through the DAC, 32 bits a pixel, and whether the
// screen has changed since it was last shown.
//
// The program writes the frame buffer straight into memory, so a change is found by comparing it
// with the copy last shown; the DAC and mode sets count in the VGA's generation.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/vga.h"

namespace pc {

class ShownPicture {
 public:
  // How a pixel is laid out: ARGB as one 32-bit value (0xAARRGGBB), or the bytes R, G, B, A in
  // memory (the order of a canvas's image data).
  enum class Layout : uint8_t { ARGB, RGBA_BYTES };

  explicit ShownPicture(Layout layout);

  // The screen differs from the picture last taken, or a redraw has been asked for.
  bool changed(const Vga& vga) const;
  void redraw() { redraw_ = true; }
  // Takes the present screen: 320 x 200 pixels through the DAC, row by row.
  const std::vector<uint32_t>& take(const Vga& vga);
  const std::vector<uint32_t>& pixels() const { return pixels_; }

 private:
  Layout layout_;
  bool redraw_ = true;
  std::vector<uint8_t> shown_;  // the frame buffer as last taken
  uint64_t shownGeneration_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace pc
