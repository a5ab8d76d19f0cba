/*
 * Decodes a PNG through libpng into one byte for each index or three for each colour, whatever
 * depth or interlacing the file has. The signature is checked before libpng starts; from then on a
 * libpng error jumps back into read_png, which returns the message. Reading owns the file and the
 * libpng structures, so every return releases them. Indexed pictures also get their rgb filled, so
 * callers can compare colours without asking which kind they have.
 */
#include "karmu_art/png_pictures.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace modding {

namespace {

struct Reading {
  std::FILE* in = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  char error[160] = {};
  ~Reading() {
    png_destroy_read_struct(&png, &info, nullptr);
    if (in) std::fclose(in);
  }
};

// libpng requires that an error handler does not return. The message is copied into Reading before
// the jump, cut to 159 characters if longer.
void on_error(png_structp png, png_const_charp message) {
  auto* r = static_cast<Reading*>(png_get_error_ptr(png));
  std::snprintf(r->error, sizeof r->error, "%s", message);
  png_longjmp(png, 1);
}
// An empty handler replaces libpng's default one, which prints warnings to stderr.
void on_warning(png_structp, png_const_charp) {}

}  // namespace

std::string read_png(const std::filesystem::path& file, PngPicture& picture) {
  Reading r;
  r.in = std::fopen(file.string().c_str(), "rb");
  if (!r.in) return "missing or cannot be read";
  uint8_t signature[8] = {};
  const size_t got = std::fread(signature, 1, 8, r.in);
  if (got == 0) return "empty";
  if (got < 8 || png_sig_cmp(signature, 0, 8) != 0) return "not a PNG picture";
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, on_error, on_warning);
  r.info = r.png ? png_create_info_struct(r.png) : nullptr;
  if (!r.info) return "out of memory";
  // Everything a jump back to setjmp leaves behind is made before it.
  auto rows = std::make_unique<std::vector<uint8_t>>();
  std::vector<png_bytep> rowPointers;
  // Gives 0 when first passed and 1 when on_error jumps here, so it has to stand before the
  // reading calls below.
  if (setjmp(png_jmpbuf(r.png))) return std::string("a damaged PNG picture (") + r.error + ")";
  png_init_io(r.png, r.in);
  // The signature check has already consumed these 8 bytes, so libpng must not look for them
  // again.
  png_set_sig_bytes(r.png, 8);
  png_set_user_limits(r.png, 1 << 14, 1 << 14);
  png_read_info(r.png, r.info);
  const png_uint_32 w = png_get_image_width(r.png, r.info), h = png_get_image_height(r.png, r.info);
  const int type = png_get_color_type(r.png, r.info);
  picture.width = static_cast<int>(w);
  picture.height = static_cast<int>(h);
  picture.indexed = type == PNG_COLOR_TYPE_PALETTE;
  // These requests must come before png_read_update_info, which works out the row size from them.
  // 16-bit samples drop to 8, and packed 1, 2 or 4-bit pixels get a byte each. Pictures without a
  // palette become RGB, or RGBA when they have transparency, so channels is 3 or 4 for them.
  png_set_strip_16(r.png);
  png_set_packing(r.png);
  if (!picture.indexed) {
    png_set_expand(r.png);
    png_set_gray_to_rgb(r.png);
  }
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  const size_t rowBytes = png_get_rowbytes(r.png, r.info);
  const int channels = png_get_channels(r.png, r.info);
  rows->resize(rowBytes * h);
  rowPointers.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rowPointers[y] = rows->data() + y * rowBytes;
  png_read_image(r.png, rowPointers.data());
  const size_t pixels = static_cast<size_t>(w) * h;
  picture.rgb.assign(pixels * 3, 0);
  if (picture.indexed) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(r.png, r.info, &entries, &count);
    png_bytep alpha = nullptr;
    int alphas = 0;
    png_get_tRNS(r.png, r.info, &alpha, &alphas, nullptr);
    picture.palette.clear();
    for (int i = 0; i < count; ++i) picture.palette.insert(picture.palette.end(), {entries[i].red, entries[i].green, entries[i].blue});
    picture.indices.assign(rows->begin(), rows->begin() + static_cast<ptrdiff_t>(pixels));
    for (size_t i = 0; i < pixels; ++i) {
      const uint8_t p = picture.indices[i];
      // Checked before the palette is looked up, since a file can hold indices beyond its last
      // entry. The transparency table may be shorter than the palette; entries past its end are
      // opaque.
      if (p >= count) return "a pixel uses a colour its palette does not have";
      if (p < alphas && alpha[p] != 255) return "has see-through pixels; the game's pictures have none";
      for (int c = 0; c < 3; ++c) picture.rgb[3 * i + c] = picture.palette[3 * p + c];
    }
  } else {
    for (size_t i = 0; i < pixels; ++i) {
      const uint8_t* p = rows->data() + i * channels;
      if (channels == 4 && p[3] != 255) return "has see-through pixels; the game's pictures have none";
      for (int c = 0; c < 3; ++c) picture.rgb[3 * i + c] = p[c];
    }
  }
  // Reads the chunks after the pixels, so damage there is reported through the same jump.
  png_read_end(r.png, nullptr);
  return "";
}

}  // namespace modding
