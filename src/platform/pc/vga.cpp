/*
 * Keeps the display's memory, palette and mode, and serves them through video BIOS calls, DAC port
 * reads and a rendered RGB picture. Changes to mode or palette made here raise a generation
 * number, while bulk changes to memory are marked as written. Palette components are stored in 6
 * bits, three bytes to an entry, and the picture is made by looking up each memory byte in that
 * table.
 */
#include "platform/pc/vga.h"

#include <algorithm>

namespace pc {

namespace {

// The palette a mode set loads: the first 16 colours and the grey ramp of the VGA BIOS, then a
// spread of hues and brightnesses of our own (the game sets every entry it uses).
void power_on_palette(std::array<uint8_t, 768>& dac) {
  static const uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                     {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                     {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                     {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 256; ++i) {
    uint8_t r, g, b;
    if (i < 16) {
      r = ega[i][0], g = ega[i][1], b = ega[i][2];
    } else if (i < 32) {
      // Spreads 16 greys over 0 to 63; entry 20 gets 4 * 63 / 15 = 16.
      r = g = b = static_cast<uint8_t>((i - 16) * 63 / 15);
    } else {
      const int k = i - 32;
      // The remainder keeps each component within 6 bits: entry 42 has k = 10 and gets 6, 2, 34.
      r = static_cast<uint8_t>((k * 7) % 64);
      g = static_cast<uint8_t>((k * 13) % 64);
      b = static_cast<uint8_t>((k * 29) % 64);
    }
    dac[i * 3] = r, dac[i * 3 + 1] = g, dac[i * 3 + 2] = b;
  }
}

}  // namespace

Vga::Vga() : memory_(VIDEO_SEGMENT_SIZE, 0) { reset(); }

// Mode listeners stay registered but are not called here, unlike in set_mode().
void Vga::reset() {
  std::fill(memory_.begin(), memory_.end(), 0);
  mark_written(0, memory_.size());
  power_on_palette(dac_);
  mode_ = MODE_TEXT;
  dacWriteIndex_ = dacReadIndex_ = 0;
  dacWritePhase_ = dacReadPhase_ = 0;
  ++generation_;
}

void Vga::set_mode(uint8_t al) {
  // The keep-memory flag is not part of the mode number, so it is stripped before the comparison;
  // the test below reads it from `al`.
  mode_ = al & ~MODE_KEEP_MEMORY;
  if (mode_ == MODE_13H) {
    if (!(al & MODE_KEEP_MEMORY)) {
      std::fill(memory_.begin(), memory_.end(), 0);
      mark_written(0, memory_.size());
    }
    power_on_palette(dac_);
  }
  ++generation_;
  // Called last, so listeners see the new mode, memory and palette.
  for (auto& listener : modeListeners_) listener(mode_);
}

void Vga::call(const Regs& in, Regs& out, const void* esdx) {
  const uint8_t ah = in.ax >> 8;
  if (ah == VIDEO_SET_MODE) {
    set_mode(in.ax & 0xFF);
  } else if (in.ax == VIDEO_SET_DAC_BLOCK && esdx) {
    const auto* table = static_cast<const uint8_t*>(esdx);
    for (uint32_t k = 0; k < in.cx; ++k) {
      // Entry numbers wrap at 256: BX = 250 with CX = 10 fills 250 to 255, then 0 to 3.
      const uint32_t e = (in.bx + k) & 255;
      for (int c = 0; c < 3; ++c) dac_[e * 3 + c] = table[k * 3 + c] & 63;
    }
    ++generation_;
  } else if (in.ax == VIDEO_GET_DAC_BLOCK && esdx) {
    // The caller's table: ES:DX is writable memory of the program's, the frame buffer too.
    auto* table = static_cast<uint8_t*>(const_cast<void*>(esdx));
    const auto at = reinterpret_cast<uintptr_t>(table), frame = reinterpret_cast<uintptr_t>(memory_.data());
    // If the table overlaps the frame buffer, the copy below changes the picture, so all of it is
    // marked. The addresses are compared as integers because the two may be unrelated objects.
    if (at + in.cx * 3u > frame && at < frame + memory_.size()) mark_written(0, memory_.size());
    for (uint32_t k = 0; k < in.cx; ++k) {
      const uint32_t e = (in.bx + k) & 255;
      for (int c = 0; c < 3; ++c) table[k * 3 + c] = dac_[e * 3 + c];
    }
  } else if (ah == VIDEO_GET_MODE) {
    // AH returns the text columns, AL the mode.
    out.ax = static_cast<uint16_t>((mode_ == MODE_13H ? 40 : 80) << 8 | mode_);
  }
}

uint8_t Vga::dac_read() {
  const uint8_t v = dac_[(dacReadIndex_ & 255) * 3u + dacReadPhase_];
  // Three reads return red, green and blue; only then does the index move on, wrapping from 255 to
  // 0.
  if (++dacReadPhase_ == 3) {
    dacReadPhase_ = 0;
    dacReadIndex_ = (dacReadIndex_ + 1) & 255;
  }
  return v;
}

uint8_t Vga::port_in(uint16_t port) {
  switch (port) {
    case PORT_DAC_READ_INDEX: return dacReadPhase_ == 0 ? 3 : 0;
    case PORT_DAC_WRITE_INDEX: return static_cast<uint8_t>(dacWriteIndex_);
    case PORT_DAC_DATA: return dac_read();
    default: return 0xFF;
  }
}

std::vector<uint8_t> Vga::screen_rgb() const {
  std::vector<uint8_t> rgb(SCREEN_BYTES * 3);
  for (size_t i = 0; i < SCREEN_BYTES; ++i) {
    const uint8_t* c = &dac_[memory_[i] * 3u];
    for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = dac_to_8bit(c[k]);
  }
  return rgb;
}

}  // namespace pc
