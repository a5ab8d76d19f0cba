/*
 * Writes the emulated screen to disk as a PNG and, when a 4:3 size is given, a second PNG enlarged
 * by the same scaler class as the window's. The first file is written before any scaling, so a
 * failed copy still leaves it on disk. Failures come back as text in the result, and the first one
 * ends the work.
 */
#include "platform/sdl/window_screenshot.h"

#include <cstdint>
#include <vector>

#include "platform/export/export.h"
#include "platform/pc/vga.h"
#include "platform/sdl/crisp_scaler.h"
#include "platform/sdl/window_host.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

// The largest copy made: the size a PNG file of the export takes.
constexpr int LARGEST_COPY = 1 << 14;

// The screen scaled to w x h as the window shows it, as RGBA bytes.
std::vector<uint8_t> scaled_screen(const Vga& vga, int w, int h) {
  const std::vector<uint8_t> rgb = vga.screen_rgb();
  std::vector<uint32_t> screen(rgb.size() / 3);
  for (size_t i = 0; i < screen.size(); ++i) {
    // Packs three bytes into one opaque ARGB word: 0x12, 0x34, 0x56 become 0xFF123456, which the
    // loop after scaling unpacks to the bytes 12 34 56 FF.
    screen[i] = 0xFF000000u | uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
  }
  CrispScaler scaler;
  scaler.set_size(w, h, crisp_scale(ScreenRect{0, 0, w, h}, LARGEST_COPY, LARGEST_COPY));
  std::vector<uint32_t> scaled(static_cast<size_t>(w) * static_cast<size_t>(h));
  // The last argument is the row pitch in bytes, four per pixel, not a pixel count.
  scaler.scale(screen.data(), scaled.data(), w * 4);
  std::vector<uint8_t> rgba(scaled.size() * 4);
  for (size_t i = 0; i < scaled.size(); ++i) {
    rgba[i * 4] = static_cast<uint8_t>(scaled[i] >> 16);
    rgba[i * 4 + 1] = static_cast<uint8_t>(scaled[i] >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(scaled[i]);
    rgba[i * 4 + 3] = 0xFF;
  }
  return rgba;
}

}  // namespace

Screenshot save_screenshot(const Vga& vga, const fs::path& folder, const ScreenRect& fourByThree) {
  Screenshot shot;
  std::error_code ec;
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) {
      shot.error = "cannot make the folder " + folder.string() + " (" + ec.message() + ")";
      return shot;
    }
  }
  const std::string name = time_of_day_name();
  shot.file = unused_file_name(folder, name, ".png");
  if (!save_screen_png(vga, shot.file)) {
    shot.error = "cannot save the screenshot as " + shot.file.string();
    return shot;
  }
  const bool copy = fourByThree.w > 0 && fourByThree.h > 0;
  if (!copy) return shot;
  const int w = std::min(fourByThree.w, LARGEST_COPY), h = std::min(fourByThree.h, LARGEST_COPY);
  // The stem comes from the file just saved, not from `name`, so the copy follows whatever unused
  // name the first picture got.
  shot.copy = unused_file_name(folder, shot.file.stem().string() + "-4x3", ".png");
  if (!write_png_rgba(shot.copy, w, h, scaled_screen(vga, w, h))) {
    shot.error = "cannot save the 4:3 copy as " + shot.copy.string();
  }
  return shot;
}

}  // namespace pc
