// The seven files the game reads: the six pictures, drawn and saved by the game's own PCX writer
// on a headless host, and the intro tune as a WAV file.
#include <fstream>

#include "game/outcome.h"
#include "gfx/pcx.h"
#include "make_assets/assets.h"
#include "platform/headless_host.h"

namespace art {

int write_game_assets(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder);
  int failed = 0;
  for (size_t i = 0; i < game_picture_files().size(); ++i) {
    draw_picture(static_cast<char>('A' + i));
    if (save_pcx(game_picture_files()[i].c_str()) != 0) failed = 1;
  }
  std::vector<uint8_t> wav = wav_file(compose_tune());
  std::ofstream out(folder / game_tune_file(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  out.close();
  if (!out) failed = 1;
  return failed;
}

}  // namespace art
