// The intro tune: unsigned 8-bit samples at the game's rate, after a lead-in the game skips. Any
// WAV a sound program saves (8 to 32 bits, integer or float, any rate, any channels) is turned into
// one, resampled with a long band-limited filter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace modding {

constexpr int TUNE_RATE = 6026;
// The samples the speaker plays as pulses within the timer's period: 62..133 (60 and 61 give a
// count of 0, which the timer takes as the longest; above 133 the pulse outlasts the period).
constexpr int TUNE_LOW = 62;
constexpr int TUNE_HIGH = 133;

// Reads a WAV file as the game's tune. A mono 8-bit WAV at the game's rate whose samples all lie in
// TUNE_LOW..TUNE_HIGH is taken as it is; any other sound is mixed to one channel, resampled and its
// full scale mapped onto TUNE_LOW..TUNE_HIGH. "" when done, else what is wrong.
std::string read_tune_wav(const std::filesystem::path& file, std::vector<uint8_t>& samples);

// The tune's samples as a plain 8-bit WAV at the game's rate. False when it cannot be written.
bool write_tune_wav(const std::filesystem::path& file, const std::vector<uint8_t>& samples);

// The samples of a game's tune file (after its lead-in, as many as the game reads). "" or why not.
std::string read_game_tune(const std::filesystem::path& file, std::vector<uint8_t>& samples);

}  // namespace modding
