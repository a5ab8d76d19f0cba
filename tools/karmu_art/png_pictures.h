// PNG pictures as a paint program saves them: indexed (with a palette) or true-colour.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace modding {

struct PngPicture {
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<uint8_t> indices;  // an indexed picture's pixels
  std::vector<uint8_t> palette;  // an indexed picture's palette, 3 bytes an entry
  std::vector<uint8_t> rgb;      // every picture's pixels, 3 bytes each
};

// Reads `file`. "" when read, else what is wrong with it (empty, not a PNG, damaged, transparent).
std::string read_png(const std::filesystem::path& file, PngPicture& picture);

}  // namespace modding
