// PCX pictures: 320 x 200, 256 colours, run-length encoded, version 5.
//
// The reader decodes the whole pixel data from one block read straight into the frame buffer
// with the DAC black, so the picture appears only when it is faded in.
#include "gfx/pcx.h"

#include <cstring>

#include "gfx/draw.h"
#include "gfx/palette.h"
#include "platform/pc.h"
#include "sound/effects.h"

const uint8_t PCX_HEADER_TEMPLATE[16] = {
    0x0A, 0x05, 0x01, 0x08,  // manufacturer, version, run-length encoding, 8 bits per pixel
    0x00, 0x00, 0x00, 0x00,  // window x min, y min
    0x3F, 0x01, 0xC7, 0x00,  // window x max 319, y max 199
    0x40, 0x01, 0xC8, 0x00,  // resolution 320 x 200
};

namespace {

constexpr uint16_t READ_BUFFER_SIZE = 65535;
constexpr uint16_t PALETTE_BYTES = 768;
constexpr long HEADER_BYTES = 128;
constexpr uint32_t PICTURE_PIXELS = 64000;
constexpr uint8_t RUN = 0xC0;
constexpr uint8_t MAX_RUN = 63;
constexpr uint8_t PALETTE_MARKER = 0x0C;

void fail_beep() { beep(1300, 100); }

int16_t give_up(pc::File* f, void* buffer, int16_t code) {
  if (f != nullptr) pc::fclose(f);
  pc::free(buffer);
  return code;
}

// Blanks all 256 DAC entries, pausing before every port access but the first.
void blank_dac() {
  for (int i = 0; i < 256; ++i) {
    if (i > 0) pc::delay(0);
    pc::outportb(pc::PORT_DAC_WRITE_INDEX, static_cast<uint8_t>(i));
    for (int k = 0; k < 3; ++k) {
      pc::delay(0);
      pc::outportb(pc::PORT_DAC_DATA, 0);
    }
  }
}

}  // namespace

int16_t load_pcx(const char* fileName) {
  auto* buffer = static_cast<uint8_t*>(pc::malloc(READ_BUFFER_SIZE));
  if (buffer == nullptr) {
    fail_beep();
    return 1;
  }
  pc::File* f = pc::fopen(fileName, "rb");
  if (f == nullptr) {
    fail_beep();
    return give_up(nullptr, buffer, 2);
  }
  for (int k = 0; k < 16; ++k) {
    if (pc::fgetc(f) != PCX_HEADER_TEMPLATE[k]) {
      fail_beep();
      return give_up(f, buffer, k <= 2 ? 4 : 5);
    }
  }

  blank_dac();

  if (pc::fseek(f, -static_cast<long>(PALETTE_BYTES), pc::SEEK_FROM_END) != 0) return give_up(f, buffer, 3);
  for (int i = 0; i < 3 * 256; ++i) {
    int v = pc::fgetc(f);
    if (v < 0) v = 0;
    basePalette.rgb[i] = static_cast<uint8_t>(v * 63 / 255);
  }

  if (pc::fseek(f, HEADER_BYTES, pc::SEEK_FROM_START) != 0) return give_up(f, buffer, 3);
  const size_t n = pc::fread(buffer, 1, READ_BUFFER_SIZE, f);
  if (n < PALETTE_BYTES) {
    // Too short to hold even the palette after the header: corrupted.
    fail_beep();
    return give_up(f, buffer, 5);
  }
  const size_t end = n - PALETTE_BYTES;  // bytes before the palette, marker included

  // One continuous run of pixels from the top-left; pixels past the screen are dropped.
  uint8_t* vram = pc::video_memory();
  uint32_t s = 0;
  size_t i = 0;
  while (s < PICTURE_PIXELS) {
    const uint8_t c = buffer[i++];
    if (i >= end) break;
    if (c < RUN) {
      vram[s++] = c;
    } else {
      const uint8_t value = buffer[i++];
      uint32_t count = c - RUN;
      if (count > PICTURE_PIXELS - s) count = PICTURE_PIXELS - s;
      std::memset(vram + s, value, count);
      s += count;
    }
  }

  return give_up(f, buffer, 0);
}

int16_t save_pcx(const char* fileName) {
  pc::File* f = pc::fopen(fileName, "wb");
  if (f == nullptr) return 2;

  for (uint8_t b : PCX_HEADER_TEMPLATE) pc::fputc(b, f);
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 3; ++k) pc::fputc(i / 4 * 7, f);
  }
  pc::fputc(0, f);     // reserved
  pc::fputc(1, f);     // one colour plane
  pc::fputc(0x40, f);  // 320 bytes per line
  pc::fputc(0x01, f);
  for (int i = 0; i < 60; ++i) pc::fputc(0, f);

  const uint8_t* vram = video_to_read();
  uint32_t i = 0;
  while (i < PICTURE_PIXELS) {
    const uint8_t p = vram[i];
    // The last pixel has no pixel after it on the screen.
    const bool nextSame = i + 1 < PICTURE_PIXELS && vram[i + 1] == p;
    if (p < RUN && !nextSame) {
      if (pc::fputc(p, f) == -1) {
        pc::fclose(f);
        return 1;
      }
      ++i;
      continue;
    }
    uint32_t count = 1;
    while (i + count < PICTURE_PIXELS && vram[i + count] == p && count < MAX_RUN &&
           (i + count - 1) % 320 != 319) {
      ++count;
    }
    if (pc::fputc(RUN + static_cast<int>(count), f) == -1 || pc::fputc(p, f) == -1) {
      pc::fclose(f);
      return 1;
    }
    i += count;
  }

  pc::fputc(PALETTE_MARKER, f);
  for (int e = 0; e < 256; ++e) {
    pc::outportb(pc::PORT_DAC_READ_INDEX, static_cast<uint8_t>(e));
    for (int k = 0; k < 3; ++k) {
      pc::delay(0);
      const int c = pc::inportb(pc::PORT_DAC_DATA);
      pc::fputc(c * 255 / 63, f);
    }
    pc::delay(0);
  }

  pc::fclose(f);
  return 0;
}
