// A video file of the game: frames of the 320 x 200 screen, scaled crisply (each pixel repeated a
// whole number of times, then a smooth change to the final size), and mono sound. The file's
// extension chooses the kind: ".webm" VP9 with Opus, ".mp4" H.264 with AAC, ".apng" or ".png" an
// animated PNG without sound, looping (for short clips). The file is written under a temporary name beside
// it and renamed only when complete, so a failure leaves nothing under the file's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace pc {

enum class VideoKind : uint8_t { WEBM, MP4, APNG };

// The kind a file's name asks for; false for any other extension.
bool video_kind(const std::filesystem::path& file, VideoKind& kind);

struct VideoFormat {
  int width = 960, height = 720;  // the picture's size in the file
  int framesPerSecond = 70;
  int sampleRate = 48000;  // of the sound given to add_sound
  int threads = 0;         // encoder threads; 0: as many as the encoder likes
};

class VideoWriter {
 public:
  VideoWriter();
  // A file not finished is removed.
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Starts the file. "" when it is ready for frames, else what is wrong, in one line.
  std::string open(const std::filesystem::path& file, const VideoFormat& format);
  // The next frame: 320 x 200 pixels 0xAARRGGBB, rows from the top.
  std::string add_frame(const uint32_t* screen);
  // The next samples of the sound, -1..1 (an animated PNG has none and ignores them).
  std::string add_sound(const float* samples, size_t count);
  // Encodes what is left, ends the file and gives it its name. "" when done, else what failed.
  std::string finish();

  int64_t frames() const;

 private:
  struct Encoder;
  std::unique_ptr<Encoder> e_;
};

}  // namespace pc
