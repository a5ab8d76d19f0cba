/*
 * Writes pictures as PNG files and sound as 16-bit WAV files. The PNG functions that take a
 * caller's pixels check sizes and indices first, because the shared writer reads rows straight
 * from the pointer with no checks of its own. The WAV path builds its 44-byte header by hand,
 * converts the samples to little-endian integers in memory and writes both. Success is reported
 * after the file has been closed, so errors that show up on flushing count as failures.
 */
#include "platform/export/export.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/pc/speaker.h"
#include "platform/pc/vga.h"
#include "platform/speaker_render.h"

namespace pc {

namespace {

// Rows of `bytesPerPixel`-byte pixels as a PNG file of the given colour type (with `palette`, of
// r, g, b entries, and the first entries' `opacity`, for an indexed one).
bool write_png(const std::filesystem::path& file, int width, int height, int colorType, int bytesPerPixel,
               const uint8_t* pixels, const std::vector<uint8_t>& palette = {},
               const std::vector<uint8_t>& opacity = {}) {
  std::FILE* out = std::fopen(file.string().c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, which then returns non-zero, so a
  // failure in the calls below also ends in this clean-up. The null tests come first because
  // png_jmpbuf needs a valid `png`.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> entries(palette.size() / 3);
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  // The palette and opacity must be in `info` before png_write_info, which writes the chunks ahead
  // of the image data. True-colour pictures pass neither.
  if (!entries.empty()) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  if (!opacity.empty()) png_set_tRNS(png, info, opacity.data(), static_cast<int>(opacity.size()), nullptr);
  png_write_info(png, info);
  // Rows are packed without padding: 320 RGB pixels make 960 bytes, so row 2 starts at byte 1920.
  const size_t row = static_cast<size_t>(width) * bytesPerPixel;
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<size_t>(y) * row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0;
}

}  // namespace

bool save_screen_png(const Vga& vga, const std::filesystem::path& file) {
  const std::vector<uint8_t> rgb = vga.screen_rgb();
  return write_png(file, SCREEN_W, SCREEN_H, PNG_COLOR_TYPE_RGB, 3, rgb.data());
}

bool write_png_rgba(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba) {
  // With 16384 as the longest side, the largest RGBA picture is 2^30 bytes, so the product below
  // cannot overflow. The signs are tested before the casts, which would turn a negative side into
  // a huge one.
  constexpr int LARGEST = 1 << 14;
  if (width <= 0 || height <= 0 || width > LARGEST || height > LARGEST) return false;
  if (rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return false;
  return write_png(file, width, height, PNG_COLOR_TYPE_RGB_ALPHA, 4, rgba.data());
}

bool write_png_indexed(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& pixels,
                       const std::vector<uint8_t>& palette, const std::vector<uint8_t>& opacity) {
  constexpr int LARGEST = 1 << 14;
  if (width <= 0 || height <= 0 || width > LARGEST || height > LARGEST) return false;
  if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return false;
  if (palette.empty() || palette.size() > 768 || palette.size() % 3 != 0) return false;
  const size_t entries = palette.size() / 3;
  if (opacity.size() > entries) return false;
  // An index must name an existing entry: a 48-byte palette has 16 entries, so index 16 is
  // refused.
  for (const uint8_t p : pixels) {
    if (p >= entries) return false;
  }
  return write_png(file, width, height, PNG_COLOR_TYPE_PALETTE, 1, pixels.data(), palette, opacity);
}

bool write_wav16(const std::filesystem::path& file, const std::vector<float>& samples, int sampleRate) {
  if (sampleRate <= 0) return false;
  const uint64_t dataBytes = static_cast<uint64_t>(samples.size()) * 2;
  // The RIFF size is a 32-bit field that counts 36 header bytes besides the data, so the data must
  // leave room for them.
  if (dataBytes > 0xFFFFFFFFull - 36) return false;
  const uint32_t rate = static_cast<uint32_t>(sampleRate);
  std::array<uint8_t, 44> header{};
  // Stores the low byte first, as WAV requires: 48000 (0xBB80) in 4 bytes becomes 80 BB 00 00.
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The parameter type admits just four characters and their terminator, so a tag of another
  // length does not compile. The terminator is not copied.
  auto tag = [&](size_t at, const char (&s)[5]) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(s[i]);
  };
  tag(0, "RIFF");
  // The size of what follows this field: 100 samples are 200 data bytes and give 236.
  put(4, static_cast<uint32_t>(36 + dataBytes), 4);
  tag(8, "WAVE");
  tag(12, "fmt ");
  put(16, 16, 4);
  put(20, 1, 2);         // PCM
  put(22, 1, 2);         // mono
  put(24, rate, 4);
  put(28, rate * 2, 4);  // bytes per second
  put(32, 2, 2);         // bytes per frame
  put(34, 16, 2);        // bits per sample
  tag(36, "data");
  put(40, static_cast<uint32_t>(dataBytes), 4);

  std::vector<uint8_t> data(static_cast<size_t>(dataBytes));
  for (size_t i = 0; i < samples.size(); ++i) {
    const float s = samples[i];
    // NaN is replaced first, as clamp would let it through and lround has no meaningful result for
    // it.
    const double v = std::isnan(s) ? 0.0 : std::clamp(static_cast<double>(s), -1.0, 1.0);
    // The scale is symmetric: 1.0 gives 32767 and -1.0 gives -32767, while 0.5 (16383.5) rounds
    // away from zero to 16384. The cast to unsigned keeps the two's-complement bits for the byte
    // split.
    const uint16_t q = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0)));
    data[2 * i] = static_cast<uint8_t>(q);
    data[2 * i + 1] = static_cast<uint8_t>(q >> 8);
  }
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  f.close();
  return static_cast<bool>(f);
}

bool save_speaker_wav(const Speaker& speaker, Clocks from, Clocks to, const std::filesystem::path& file,
                      int sampleRate) {
  // The renderer and the header must get the same rate, or the file would play at the wrong speed
  // and pitch.
  return write_wav16(file, render_speaker(speaker.timeline(), from, to, sampleRate), sampleRate);
}

}  // namespace pc
