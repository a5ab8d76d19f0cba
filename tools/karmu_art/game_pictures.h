// The game's own files as a modder's tool sees them: the six pictures read and written by the
// game's own PCX reader and writer on a headless host, and the intro tune's samples.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace modding {

constexpr int PICTURES = 6;  // 'A' .. 'F'
constexpr size_t PICTURE_PIXELS = 320 * 200;
// The most samples the game reads: nine buffers of 64000.
constexpr size_t TUNE_MOST_SAMPLES = 9 * 64000;
constexpr int TUNE_LEAD_IN = 128;  // bytes before the samples, skipped unread

// "KARMU_A.PCX" .. "KARMU_F.PCX" for 'A' .. 'F'.
std::string picture_file(char letter);

// A picture: its pixels and its palette in the DAC's 6 bits a component (as the game reads a file's
// palette, or as the writer is to store it).
struct GamePicture {
  std::vector<uint8_t> pixels;  // PICTURE_PIXELS, rows from the top
  std::array<uint8_t, 768> dac{};
};

// The palette of 6-bit components as a PNG or WAV keeps colours, 8 bits a component, and back
// (to the nearest 6-bit value).
inline uint8_t eight_bits(uint8_t six) { return static_cast<uint8_t>(six * 255 / 63); }
inline uint8_t six_bits(uint8_t eight) { return static_cast<uint8_t>((eight * 63 + 127) / 255); }

// Loads `letter`'s picture from `folder` with the game's reader. "" when the game takes it, else
// why it refuses it (with the game's own message where it prints one).
std::string read_game_picture(const std::filesystem::path& folder, char letter, GamePicture& picture);

// The file's own 768 palette bytes (8 bits a component), as they are stored at its end.
std::string read_file_palette(const std::filesystem::path& file, std::array<uint8_t, 768>& palette);

// Writes `pictures` ('A' .. 'F' in order) into `folder` with the game's writer. "" when done.
std::string write_game_pictures(const std::filesystem::path& folder, const std::vector<GamePicture>& pictures);

}  // namespace modding
