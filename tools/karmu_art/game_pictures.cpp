/*
 * Moves pictures between PCX files and GamePicture by running the game's own PCX code on a
 * headless host, with the emulated VGA memory as the place where pixels change hands. Reading and
 * writing each make a new host, enter mode 13h and set the working folder first, since the PCX
 * call gets only a bare file name. The stored 8-bit palette is taken straight from the file's tail
 * instead.
 */
#include "karmu_art/game_pictures.h"

#include <fstream>

#include "gfx/draw.h"
#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "platform/headless_host.h"

namespace modding {

namespace fs = std::filesystem;

std::string picture_file(char letter) { return std::string("KARMU_") + letter + ".PCX"; }

std::string read_game_picture(const fs::path& folder, char letter, GamePicture& picture) {
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder);
  set_mode_13h();
  const std::string name = picture_file(letter);
  switch (load_pcx(name.c_str())) {
    case 0: break;
    case 1: return "the game has no memory to read it";
    case 2: return "missing or not a file (the game stops: \"File " + name + " not found!\")";
    case 3: return "too short to hold a picture and its palette (the game stops)";
    case 4: return "not a PCX picture: its first bytes differ (the game stops)";
    default:
      return "not a 320 x 200 PCX picture of 256 colours: its header differs (the game stops: \"" + name +
             " is corrupted!\")";
  }
  const uint8_t* screen = m.pc().vga().memory();
  picture.pixels.assign(screen, screen + PICTURE_PIXELS);
  std::copy(basePalette.rgb, basePalette.rgb + 768, picture.dac.begin());
  return "";
}

std::string read_file_palette(const fs::path& file, std::array<uint8_t, 768>& palette) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  // Opened at its end, so tellg is the file's size: at least a 128-byte header, the palette's
  // marker byte and 768 palette bytes, 897 in all.
  if (!in || in.tellg() < 128 + 769) return "too short to hold a palette";
  in.seekg(-768, std::ios::end);
  in.read(reinterpret_cast<char*>(palette.data()), 768);
  return in ? "" : "cannot be read";
}

std::string write_game_pictures(const fs::path& folder, const std::vector<GamePicture>& pictures) {
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder);
  set_mode_13h();
  pc::Vga& vga = m.pc().vga();
  for (size_t p = 0; p < pictures.size(); ++p) {
    std::copy(pictures[p].pixels.begin(), pictures[p].pixels.end(), vga.memory());
    // The index is set once per picture: the DAC moves to the next entry after three components,
    // so 768 writes fill entries 0 to 255.
    vga.port_out(pc::PORT_DAC_WRITE_INDEX, 0);
    for (const uint8_t c : pictures[p].dac) vga.port_out(pc::PORT_DAC_DATA, c);
    const std::string name = picture_file(static_cast<char>('A' + p));
    if (save_pcx(name.c_str()) != 0) return (folder / name).string() + ": cannot be written";
  }
  return "";
}

}  // namespace modding
