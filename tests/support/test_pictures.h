// Pictures and a sample file made by the tests themselves.
//
// write_test_files(folder) puts the six pictures KARMU_A.PCX .. KARMU_F.PCX and karmu.wav into a
// folder, ready for a whole run of the program. Every picture is 320 x 200 with 256 colours, in the
// exact file layout the game reads (128-byte header, run-length data, 0Ch, 768-byte palette).
//
// Content, chosen so that tests can tell every copied or drawn rectangle apart:
//   - B (the sprite sheet): every rectangle the game cuts carries its own pattern,
//       sheet_pattern(id, dx, dy) = 16 + (7 * id + 3 * dx + 5 * dy) % 200   (16..215)
//     with id the rectangle's index in sheet_rects() and (dx, dy) the offset inside it. Two details
//     mimic real artwork: the bottom-right pixel of every reel symbol is 255 (see-through when a
//     reel is drawn with colour 255 transparent), and the four corners of every payout coin are 0
//     (see-through for the coins). Everything outside the rectangles is SHEET_BACKGROUND; the rows
//     the game never reads (69..84) are SHEET_UNREAD_ROWS.
//   - A (the machine), C and F (the two pages), D (the lower part, rows 93..199 are cut): each a
//     position-dependent pattern of its own in runs of 4 pixels, see picture_pixels(). A carries
//     the lamp colours 240..244 and 248..253 in small patches (rows 1..4), as the artwork does.
//   - E (the intro): a pattern over the colour-flow entries 223..254.
//   A, B, C, D and F share one palette (game_palette8()); E has its own (intro_palette8()).
//   No pixel of A, C, D, E or F is 0 or 255, so transparency never hides a difference.
//
// All functions are plain and stateless; pixel buffers are 64000 bytes in screen order
// (pixel (x, y) at y * 320 + x), palettes 768 bytes of 8-bit r, g, b as stored in the file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testpic {

// How a picture file is written.
enum class Fault {
  NONE,             // a good file
  MISSING,          // no file at all (load_pcx: 2, "not found")
  BAD_FIRST_BYTES,  // byte 1 (the version) wrong (load_pcx: 4, no message)
  BAD_LATER_BYTES,  // byte 12 (horizontal resolution) wrong (load_pcx: 5, "is corrupted")
};

// One rectangle of the sprite sheet, corners inclusive.
struct SheetRect {
  const char* table;  // the game's table name, e.g. "symbolSprites"
  int member;         // index in that table (0 for single sprites)
  int x1, y1, x2, y2;
  int width() const { return x2 - x1 + 1; }
  int height() const { return y2 - y1 + 1; }
};

constexpr uint8_t SHEET_BACKGROUND = 3;
constexpr uint8_t SHEET_UNREAD_ROWS = 250;

// Every rectangle the game cuts from the sheet, in the order the game captures them (59 in all).
const std::vector<SheetRect>& sheet_rects();
// Index in sheet_rects() of a table's member; -1 when there is none.
int sheet_rect_id(const std::string& table, int member = 0);
// The pattern value of rectangle `id` at offset (dx, dy), before the symbol and coin details.
uint8_t sheet_pattern(int id, int dx, int dy);
// The pixels of a table's member exactly as the game captures them from the sheet (w * h bytes).
std::vector<uint8_t> sheet_sprite_pixels(const std::string& table, int member = 0);

// The 64000 pixels of picture 'A'..'F'.
std::vector<uint8_t> picture_pixels(char letter);
// File palettes (8-bit components) and what load_pcx makes of them (v * 63 / 255).
std::array<uint8_t, 768> game_palette8();
std::array<uint8_t, 768> intro_palette8();
std::array<uint8_t, 768> palette8(char letter);
std::array<uint8_t, 768> palette6(char letter);

// The bytes of a PCX file of the given pixels (64000) and 8-bit palette (768). Mind that the
// game's reader decodes at most 64766 bytes of run-length data: a picture with few runs (nearly
// every pixel different from its neighbour) does not come back whole.
std::string pcx_file_bytes(const std::vector<uint8_t>& pixels, const std::array<uint8_t, 768>& palette);
std::string pcx_file_name(char letter);  // "KARMU_A.PCX" ...

// Writes (or, for Fault::MISSING, removes) picture 'A'..'F' in the folder.
void write_picture(const std::filesystem::path& folder, char letter, Fault fault = Fault::NONE);
// A picture file with any pixels and palette, under any name.
void write_pcx(const std::filesystem::path& file, const std::vector<uint8_t>& pixels,
               const std::array<uint8_t, 768>& palette);

// The sample bytes of karmu.wav after its 128-byte lead-in: a square wave, byte i is
// 100 for (i / 12) even and 156 otherwise.
std::vector<uint8_t> sample_data(size_t sampleBytes);
// karmu.wav: a 128-byte lead-in (a RIFF header padded with zeros) and `sampleBytes` samples.
// 3013 samples play for about half a second.
void write_sample_file(const std::filesystem::path& folder, size_t sampleBytes = 3013);

// All six pictures and karmu.wav; optionally one picture written with a fault.
void write_test_files(const std::filesystem::path& folder, char faultyLetter = 0, Fault fault = Fault::NONE);

}  // namespace testpic
