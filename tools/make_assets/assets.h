// The game's pictures and intro music, made by our own drawing and synthesis code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "make_assets/words.h"

namespace art {

// The files are the game's own: game_picture_files() "KARMU_A.PCX" .. "KARMU_F.PCX" and
// game_tune_file() "karmu.wav" (game/outcome.h).
constexpr int TUNE_RATE = 6026;       // samples a second
constexpr int WAV_DATA_OFFSET = 128;  // the samples start here, after the padded header
// Every sample lies in SAMPLE_LOW..SAMPLE_HIGH. The player scales 60..133 onto counts 0..65 of a
// 66-clock period, but 60 and 61 give the count 0, which the timer takes as 65536: the speaker
// would stay low for the whole period, the opposite end. So the tune keeps to 62..133.
constexpr int SAMPLE_LOW = 62;
constexpr int SAMPLE_HIGH = 133;

// Draws picture 'A' .. 'F' with the words of a language on the current machine's screen and sets
// its palette in the DAC.
void draw_picture(char letter, const Words& words = FINNISH);
// The intro tune, unsigned 8-bit samples at TUNE_RATE.
std::vector<uint8_t> compose_tune();
// The WAV file of the samples: RIFF, PCM 8-bit mono, data from byte WAV_DATA_OFFSET.
std::vector<uint8_t> wav_file(const std::vector<uint8_t>& samples);

// Writes the six pictures and the tune into the folder (created when missing), on a headless
// machine of its own. Returns 0 when all seven files were written, else 1.
int write_game_assets(const std::filesystem::path& folder);
// Writes the six pictures with the words of a language into the folder (created when missing).
// Returns 0 when all six were written, else 1.
int write_pictures(const std::filesystem::path& folder, const Words& words);
// Writes picture 'A' .. 'F' alone, on a headless machine of its own, as write_pictures writes it.
// Returns 0 when it was written, else 1 (for another letter too).
int write_picture(const std::filesystem::path& folder, char letter, const Words& words);
// Writes the tune into the folder, which exists. Returns 0 when it was written, else 1.
int write_tune(const std::filesystem::path& folder);

// The program's icon, drawn ICON_BASE pixels square: RGBA rows from the top, the rounded corners
// transparent, in one of ICON_SIZES (the icon theme's sizes); empty for another size. A multiple of
// ICON_BASE is the design enlarged by whole pixels, a smaller size the design averaged down.
constexpr int ICON_BASE = 64;
constexpr int ICON_SIZES[] = {16, 24, 32, 48, 64, 128, 256};
std::vector<uint8_t> draw_icon(int size);
// The icon as a PNG file. Returns 0 when it was written, else 1.
int write_icon(const std::filesystem::path& file, int size);
// The icon's design as a scalable SVG picture: its pixels as squares, the corners rounded off.
std::string icon_svg();
// The SVG picture as a file. Returns 0 when it was written, else 1.
int write_icon_svg(const std::filesystem::path& file);
// The icon as a C++ source that defines pc::window_icon() (platform/sdl/window_icon.h), for the
// window to show. Returns 0 when it was written, else 1.
int write_icon_source(const std::filesystem::path& file, int size);

}  // namespace art
