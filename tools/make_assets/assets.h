// The game's pictures and intro music, made by our own drawing and synthesis code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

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

// Draws picture 'A' .. 'F' on the current machine's screen and sets its palette in the DAC.
void draw_picture(char letter);
// The intro tune, unsigned 8-bit samples at TUNE_RATE.
std::vector<uint8_t> compose_tune();
// The WAV file of the samples: RIFF, PCM 8-bit mono, data from byte WAV_DATA_OFFSET.
std::vector<uint8_t> wav_file(const std::vector<uint8_t>& samples);

// Writes the six pictures and the tune into the folder (created when missing), on a headless
// machine of its own. Returns 0 when all seven files were written, else 1.
int write_game_assets(const std::filesystem::path& folder);

// The program's icon, drawn ICON_BASE pixels square and enlarged to `size` (a multiple of it, up to
// ICON_LARGEST): RGBA rows from the top, the rounded corners transparent. Empty for another size.
constexpr int ICON_BASE = 64;
constexpr int ICON_LARGEST = 192;
std::vector<uint8_t> draw_icon(int size);
// The icon as a PNG file. Returns 0 when it was written, else 1.
int write_icon(const std::filesystem::path& file, int size);

}  // namespace art
