// A video file read back with the same libraries that wrote it: its frames as 0xAARRGGBB pixels
// and its sound as mono floats.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct DecodedVideo {
  std::string error;  // "" when the file was read to its end
  std::string videoCodec, audioCodec;
  int width = 0, height = 0;
  double framesPerSecond = 0;
  int sampleRate = 0;
  int64_t frameCount = 0;
  std::vector<std::vector<uint32_t>> frames;  // the frames asked for, in the order asked
  std::vector<float> sound;
};

// Reads `file` whole; keeps the frames whose numbers (from 0) are in `keep`.
DecodedVideo decode_video(const std::filesystem::path& file, const std::vector<int64_t>& keep);
