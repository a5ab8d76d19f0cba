/*
 * Generates the test pictures, palettes and sound sample from formulas, so tests can compute any
 * expected pixel instead of storing image files. The rectangle list drives the sheet:
 * sheet_pixels() fills each rectangle with a pattern based on its id, and sheet_sprite_pixels()
 * reads a member back from the finished sheet. For files, picture_pixels() and palette8() feed
 * pcx_file_bytes(), and write_test_files() writes all six pictures and the sample into a folder,
 * optionally with one picture damaged or missing.
 */
#include "support/test_pictures.h"

#include <fstream>
#include <stdexcept>

namespace testpic {

namespace {

constexpr int W = 320;
constexpr int H = 200;

std::vector<SheetRect> make_sheet_rects() {
  std::vector<SheetRect> r;
  // Corners are inclusive and each member is shifted right by `step`: digit 3 covers x 30..39 and
  // y 20..33. The order of the calls below fixes the ids, and with them the pixel patterns, so
  // inserting a table changes the pixels of those after it.
  auto set = [&r](const char* table, int members, int x1, int y1, int x2, int y2, int step) {
    for (int i = 0; i < members; ++i) r.push_back({table, i, x1 + step * i, y1, x2 + step * i, y2});
  };
  set("symbolSprites", 10, 4, 0, 27, 19, 30);
  set("digitSprites", 11, 0, 20, 9, 33, 10);
  set("buttonUpSprites", 7, 1, 35, 35, 50, 36);
  set("buttonDownSprites", 7, 1, 52, 35, 67, 36);
  set("buttonLitSprites", 7, 1, 86, 35, 101, 36);
  set("coin5SlotFrames", 4, 3, 105, 18, 130, 22);
  set("coin1SlotFrames", 4, 3, 137, 18, 160, 22);
  set("coinSprites", 6, 90, 148, 106, 162, 18);
  set("trayEmptySprite", 1, 202, 104, 316, 148, 0);
  set("quitUpSprite", 1, 254, 35, 274, 51, 0);
  set("quitDownSprite", 1, 277, 35, 297, 51, 0);
  return r;
}

std::vector<uint8_t> sheet_pixels() {
  std::vector<uint8_t> p(W * H, SHEET_BACKGROUND);
  // No rectangle reaches these rows (the down buttons end at 67, the lit ones start at 86), so
  // this fill survives the loop below.
  for (int y = 69; y <= 84; ++y)
    for (int x = 0; x < W; ++x) p[y * W + x] = SHEET_UNREAD_ROWS;
  const auto& rects = sheet_rects();
  for (size_t id = 0; id < rects.size(); ++id) {
    const SheetRect& r = rects[id];
    const std::string table = r.table;
    for (int dy = 0; dy < r.height(); ++dy) {
      for (int dx = 0; dx < r.width(); ++dx) {
        uint8_t v = sheet_pattern(static_cast<int>(id), dx, dy);
        // The pattern stays within 16..215, so the 255 here and the 0 in the coin corners below
        // cannot be mistaken for pattern pixels.
        if (table == "symbolSprites" && dx == r.width() - 1 && dy == r.height() - 1) v = 255;
        if (table == "coinSprites" && (dx == 0 || dx == r.width() - 1) && (dy == 0 || dy == r.height() - 1)) v = 0;
        p[(r.y1 + dy) * W + r.x1 + dx] = v;
      }
    }
  }
  return p;
}

// The lamp patches of the machine picture: 4 x 4 blocks in rows 1..4, one per lamp colour.
constexpr uint8_t LAMP_COLOURS[] = {240, 241, 242, 243, 244, 248, 249, 250, 251, 252, 253};

}  // namespace

const std::vector<SheetRect>& sheet_rects() {
  // Built once on first use, so references into the list stay valid for the rest of the run.
  static const std::vector<SheetRect> rects = make_sheet_rects();
  return rects;
}

int sheet_rect_id(const std::string& table, int member) {
  const auto& rects = sheet_rects();
  for (size_t i = 0; i < rects.size(); ++i)
    if (table == rects[i].table && rects[i].member == member) return static_cast<int>(i);
  return -1;
}

uint8_t sheet_pattern(int id, int dx, int dy) {
  // Digit 1 has id 11, so its pixel at (2, 3) is 16 + (77 + 6 + 15) % 200 = 114. As 7 and 200
  // share no factor, the sheet's rectangles all differ from each other at the same offset.
  return static_cast<uint8_t>(16 + (7 * id + 3 * dx + 5 * dy) % 200);
}

std::vector<uint8_t> sheet_sprite_pixels(const std::string& table, int member) {
  const int id = sheet_rect_id(table, member);
  if (id < 0) throw std::invalid_argument("no such sheet rectangle: " + table);
  const SheetRect& r = sheet_rects()[id];
  // Cached after the first call. Reading the finished sheet, rather than the pattern, includes the
  // special corner pixels.
  static const std::vector<uint8_t> sheet = sheet_pixels();
  std::vector<uint8_t> out;
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) out.push_back(sheet[y * W + x]);
  return out;
}

std::vector<uint8_t> picture_pixels(char letter) {
  if (letter == 'B') return sheet_pixels();
  std::vector<uint8_t> p(W * H);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      int v = 0;
      switch (letter) {
        // Dividing x by 4 makes pixels repeat in fours, which gives the PCX writer runs to encode.
        // Values here stay within 20..199, below all the lamp colours.
        case 'A': v = 20 + (x / 4 + 3 * y) % 180; break;
        case 'C': v = 30 + (x / 4 + 7 * y) % 150; break;
        case 'D': v = 60 + (5 * (x / 4) + 3 * y) % 130; break;
        case 'E': v = 223 + (x / 10 + y / 10) % 32; break;
        case 'F': v = 40 + (x / 4 + 2 * y) % 160; break;
        default: throw std::invalid_argument("no such picture");
      }
      p[y * W + x] = static_cast<uint8_t>(v);
    }
  }
  // Patches start 6 pixels apart, leaving gaps of 2: patch 0 covers x 4..7 and patch 10 covers x
  // 64..67.
  if (letter == 'A') {
    for (size_t j = 0; j < sizeof LAMP_COLOURS; ++j)
      for (int y = 1; y <= 4; ++y)
        for (int x = 0; x < 4; ++x) p[y * W + 4 + 6 * static_cast<int>(j) + x] = LAMP_COLOURS[j];
  }
  return p;
}

std::array<uint8_t, 768> game_palette8() {
  std::array<uint8_t, 768> pal{};
  for (int i = 0; i < 256; ++i) {
    pal[3 * i] = static_cast<uint8_t>(i);
    pal[3 * i + 1] = static_cast<uint8_t>(255 - i);
    // The blue value wraps at 256: entry 100 becomes (100, 155, 244), since 500 & 255 is 244.
    pal[3 * i + 2] = static_cast<uint8_t>((i * 5) & 255);
  }
  return pal;
}

std::array<uint8_t, 768> intro_palette8() {
  std::array<uint8_t, 768> pal{};
  for (int i = 0; i < 256; ++i) {
    pal[3 * i] = static_cast<uint8_t>((i * 3) & 255);
    pal[3 * i + 1] = 128;
    pal[3 * i + 2] = static_cast<uint8_t>(i);
  }
  return pal;
}

std::array<uint8_t, 768> palette8(char letter) { return letter == 'E' ? intro_palette8() : game_palette8(); }

std::array<uint8_t, 768> palette6(char letter) {
  std::array<uint8_t, 768> pal = palette8(letter);
  // Scales to the 6-bit range of VGA palette registers, rounding down: 255 becomes 63 and 128
  // becomes 31.
  for (auto& v : pal) v = static_cast<uint8_t>(v * 63 / 255);
  return pal;
}

std::string pcx_file_bytes(const std::vector<uint8_t>& pixels, const std::array<uint8_t, 768>& palette) {
  if (pixels.size() != static_cast<size_t>(W * H)) throw std::invalid_argument("a picture has 64000 pixels");
  std::string out;
  const uint8_t head[16] = {0x0A, 0x05, 0x01, 0x08, 0, 0, 0, 0, 0x3F, 0x01, 0xC7, 0x00, 0x40, 0x01, 0xC8, 0x00};
  out.append(reinterpret_cast<const char*>(head), 16);
  for (int i = 0; i < 16; ++i) out.append(3, static_cast<char>((i / 4) * 7));
  out += '\0';
  out += '\x01';
  out += '\x40';
  out += '\x01';
  // Brings the header to the 128 bytes that PCX requires: 16 + 48 + 4 + 60.
  out.append(60, '\0');
  // Runs stay inside a row and are at most 63 pixels long.
  for (int y = 0; y < H; ++y) {
    int x = 0;
    while (x < W) {
      const uint8_t p = pixels[y * W + x];
      int n = 1;
      while (x + n < W && n < 63 && pixels[y * W + x + n] == p) ++n;
      // PCX readers take a byte of 0xC0 or more as a run count, so even a single pixel of such a
      // colour needs a count: 240 is written as C1 F0. A row of one colour becomes five runs of 63
      // and one of 5.
      if (n == 1 && p < 0xC0) {
        out += static_cast<char>(p);
      } else {
        out += static_cast<char>(0xC0 + n);
        out += static_cast<char>(p);
      }
      x += n;
    }
  }
  // This marker and the 768 palette bytes must be the last 769 bytes of the file, where PCX
  // readers look for them.
  out += '\x0C';
  out.append(reinterpret_cast<const char*>(palette.data()), palette.size());
  return out;
}

std::string pcx_file_name(char letter) { return std::string("KARMU_") + letter + ".PCX"; }

void write_pcx(const std::filesystem::path& file, const std::vector<uint8_t>& pixels,
               const std::array<uint8_t, 768>& palette) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const std::string bytes = pcx_file_bytes(pixels, palette);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void write_picture(const std::filesystem::path& folder, char letter, Fault fault) {
  const std::filesystem::path file = folder / pcx_file_name(letter);
  if (fault == Fault::MISSING) {
    std::filesystem::remove(file);
    return;
  }
  std::string bytes = pcx_file_bytes(picture_pixels(letter), palette8(letter));
  // Either fault changes one header byte and leaves the file's length, pixels and palette intact.
  if (fault == Fault::BAD_FIRST_BYTES) bytes[1] = 0x03;
  if (fault == Fault::BAD_LATER_BYTES) bytes[12] = static_cast<char>(0x48);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::vector<uint8_t> sample_data(size_t sampleBytes) {
  std::vector<uint8_t> s(sampleBytes);
  // A square wave around the midpoint 128: 12 samples of 100, then 12 of 156, repeating every 24.
  for (size_t i = 0; i < sampleBytes; ++i) s[i] = ((i / 12) % 2 == 0) ? 100 : 156;
  return s;
}

void write_sample_file(const std::filesystem::path& folder, size_t sampleBytes) {
  std::string bytes = "RIFF";
  // Zeros fill the head up to offset 128, where the samples begin; apart from the two text marks
  // nothing in it is set.
  bytes.resize(128, '\0');
  bytes.replace(8, 8, "WAVEfmt ");
  const std::vector<uint8_t> s = sample_data(sampleBytes);
  bytes.append(reinterpret_cast<const char*>(s.data()), s.size());
  std::ofstream out(folder / "karmu.wav", std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write karmu.wav");
}

void write_test_files(const std::filesystem::path& folder, char faultyLetter, Fault fault) {
  // A faultyLetter outside A..F matches no picture, so all six are then written without a fault.
  for (char letter = 'A'; letter <= 'F'; ++letter)
    write_picture(folder, letter, letter == faultyLetter ? fault : Fault::NONE);
  write_sample_file(folder);
}

}  // namespace testpic
