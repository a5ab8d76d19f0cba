// karmu_art: the game's pictures and tune out to files a paint or sound program opens, and back.
//
//   karmu_art export DATA_DIR OUT_DIR   the six pictures as indexed PNGs with their palettes
//                                       (KARMU_A.png ..), the tune as an 8-bit WAV (karmu.wav)
//   karmu_art import IN_DIR OUT_DIR     those files (edited) back as the game's seven files
//   karmu_art check DIR                 whether the game would start with the files in DIR
//
// Status 0 when done (check: the game would start); 1 with one line for each file that is wrong,
// naming it and what is wrong; 2 for a wrong command line. Import writes nothing unless every file
// is right, and then only files the game's own reader has taken back.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/outcome.h"
#include "karmu_art/game_pictures.h"
#include "karmu_art/picture_rules.h"
#include "karmu_art/png_pictures.h"
#include "karmu_art/tune_files.h"
#include "make_assets/assets.h"
#include "platform/export/export.h"

namespace {

namespace fs = std::filesystem;
using namespace modding;

const char* const USAGE =
    "usage: karmu_art export DATA_DIR OUT_DIR | karmu_art import IN_DIR OUT_DIR | karmu_art check DIR\n";

std::string png_name(char letter) { return std::string("KARMU_") + letter + ".png"; }

void say(const fs::path& file, const std::string& what) {
  std::fprintf(stderr, "karmu_art: %s: %s\n", file.string().c_str(), what.c_str());
}

bool make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) {
    say(folder, "cannot be made a folder");
    return false;
  }
  return true;
}

int export_art(const fs::path& data, const fs::path& out) {
  std::vector<GamePicture> pictures(PICTURES);
  std::vector<std::array<uint8_t, 768>> palettes(PICTURES);
  int bad = 0;
  for (int p = 0; p < PICTURES; ++p) {
    const char letter = static_cast<char>('A' + p);
    const fs::path file = data / picture_file(letter);
    std::string why = read_game_picture(data, letter, pictures[p]);
    if (why.empty()) why = read_file_palette(file, palettes[p]);
    if (!why.empty()) say(file, why), ++bad;
  }
  std::vector<uint8_t> tune;
  const std::string tuneWhy = read_game_tune(data / game_tune_file(), tune);
  if (!tuneWhy.empty()) say(data / game_tune_file(), tuneWhy), ++bad;
  if (bad || !make_folder(out)) return 1;
  for (int p = 0; p < PICTURES; ++p) {
    PngPicture png;
    game_to_png(pictures[p], palettes[p], png);
    const fs::path file = out / png_name(static_cast<char>('A' + p));
    if (!pc::write_png_indexed(file, 320, 200, png.indices, png.palette)) say(file, "cannot be written"), ++bad;
  }
  if (!write_tune_wav(out / game_tune_file(), tune)) say(out / game_tune_file(), "cannot be written"), ++bad;
  return bad ? 1 : 0;
}

// The seven files written into a folder of their own beside OUT_DIR's files, read back with the
// game's reader, and only then moved into OUT_DIR.
int write_game_files(const fs::path& out, const std::vector<GamePicture>& pictures, const std::vector<uint8_t>& tune) {
  if (!make_folder(out)) return 1;
  const fs::path work = out / ".karmu_art.new";
  std::error_code ec;
  fs::remove_all(work, ec);
  if (!make_folder(work)) return 1;
  std::string why = write_game_pictures(work, pictures);
  const std::vector<uint8_t> wav = art::wav_file(tune);
  if (why.empty()) {
    std::FILE* f = std::fopen((work / game_tune_file()).string().c_str(), "wb");
    const bool written = f && std::fwrite(wav.data(), 1, wav.size(), f) == wav.size();
    if (!(f && std::fclose(f) == 0 && written)) why = (out / game_tune_file()).string() + ": cannot be written";
  }
  for (int p = 0; p < PICTURES && why.empty(); ++p) {
    GamePicture back;
    const char letter = static_cast<char>('A' + p);
    const std::string read = read_game_picture(work, letter, back);
    if (!read.empty() || back.pixels != pictures[p].pixels) {
      why = (out / picture_file(letter)).string() + ": the game's reader does not take back what was written";
    }
  }
  std::vector<std::string> names{game_tune_file()};
  for (int p = 0; p < PICTURES; ++p) names.push_back(picture_file(static_cast<char>('A' + p)));
  for (size_t i = 0; i < names.size() && why.empty(); ++i) {
    fs::rename(work / names[i], out / names[i], ec);
    if (ec) why = (out / names[i]).string() + ": cannot be written (" + ec.message() + ")";
  }
  fs::remove_all(work, ec);
  if (!why.empty()) std::fprintf(stderr, "karmu_art: %s\n", why.c_str());
  return why.empty() ? 0 : 1;
}

int import_art(const fs::path& in, const fs::path& out) {
  std::vector<GamePicture> pictures(PICTURES);
  int bad = 0;
  // A first: the other pictures are shown through its palette.
  for (const int p : {0, 4, 1, 2, 3, 5}) {
    const char letter = static_cast<char>('A' + p);
    const fs::path file = in / png_name(letter);
    PngPicture png;
    std::string why = read_png(file, png);
    if (why.empty()) {
      if (letter == 'A' || letter == 'E') {
        why = own_palette_picture(letter, png, pictures[p]);
      } else if (pictures[0].pixels.empty()) {
        continue;  // shown through A's palette, which is wrong: A's line says so
      } else {
        why = machine_palette_picture(png, pictures[0], pictures[p]);
      }
    }
    if (!why.empty()) {
      say(file, why);
      ++bad;
      pictures[p] = GamePicture{};  // a wrong A is no palette for the others
    }
  }
  std::vector<uint8_t> tune;
  const std::string tuneWhy = read_tune_wav(in / game_tune_file(), tune);
  if (!tuneWhy.empty()) say(in / game_tune_file(), tuneWhy), ++bad;
  if (bad) return 1;
  return write_game_files(out, pictures, tune);
}

int check_art(const fs::path& dir) {
  int bad = 0;
  for (int p = 0; p < PICTURES; ++p) {
    const char letter = static_cast<char>('A' + p);
    GamePicture picture;
    const std::string why = read_game_picture(dir, letter, picture);
    if (!why.empty()) say(dir / picture_file(letter), why), ++bad;
  }
  std::vector<uint8_t> tune;
  const std::string tuneWhy = read_game_tune(dir / game_tune_file(), tune);
  if (!tuneWhy.empty()) say(dir / game_tune_file(), tuneWhy);
  if (bad) {
    std::printf("karmu_art: %s: the game would not start\n", dir.string().c_str());
    return 1;
  }
  std::printf("karmu_art: %s: the game starts with these files (a tune of %.1f s)\n", dir.string().c_str(),
              static_cast<double>(tune.size()) / TUNE_RATE);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "export") return export_art(args[1], args[2]);
  if (args.size() == 3 && args[0] == "import") return import_art(args[1], args[2]);
  if (args.size() == 2 && args[0] == "check") return check_art(args[1]);
  std::fputs(USAGE, args.size() == 1 && args[0] == "--help" ? stdout : stderr);
  return args.size() == 1 && args[0] == "--help" ? 0 : 2;
}
