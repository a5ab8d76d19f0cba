// Files made from what the virtual PC shows and sounds: the screen as a PNG picture, the speaker
// as a WAV recording. For tools, tests and the window's screenshot key; the game never calls them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/pc/clocks.h"

namespace pc {

class Speaker;
class Vga;

// The visible screen through the DAC, 320 x 200 RGB. False when the file cannot be written.
bool save_screen_png(const Vga& vga, const std::filesystem::path& file);

// A picture of width x height pixels, 4 bytes each (red, green, blue, opacity), rows from the top,
// as a PNG file with its opacity. False when the size does not fit or the file cannot be written.
bool write_png_rgba(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba);

// A picture of width x height palette indices, rows from the top, as an indexed PNG file with the
// palette's entries (3 bytes each, red, green, blue; 1 to 256 of them) and the opacity of its first
// entries (one byte each, none for an opaque picture; the others are opaque). False when the sizes do
// not fit or the file cannot be written.
bool write_png_indexed(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& pixels,
                       const std::vector<uint8_t>& palette, const std::vector<uint8_t>& opacity = {});

// Mono 16-bit PCM samples (clamped to -1..1) as a WAV file. False when it cannot be written.
bool write_wav16(const std::filesystem::path& file, const std::vector<float>& samples, int sampleRate);

// The speaker over [from, to), rendered as the window plays it, as a 16-bit WAV file.
bool save_speaker_wav(const Speaker& speaker, Clocks from, Clocks to, const std::filesystem::path& file,
                      int sampleRate = 48000);

}  // namespace pc
