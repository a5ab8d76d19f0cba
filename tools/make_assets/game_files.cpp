// The seven files the game reads: the six pictures, drawn and saved by the game's own PCX writer
// on a headless host, and the intro tune as a WAV file.
#include <cstdio>

#include "game/outcome.h"
#include "gfx/pcx.h"
#include "make_assets/assets.h"
#include "platform/headless_host.h"

namespace art {

namespace {

// Draws picture `letter` on the current machine and saves it in its working folder.
int save_picture(char letter, const Words& words) {
  draw_picture(letter, words);
  return save_pcx(game_picture_files()[static_cast<size_t>(letter - 'A')].c_str()) == 0 ? 0 : 1;
}

}  // namespace

int write_pictures(const std::filesystem::path& folder, const Words& words) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder);
  int failed = 0;
  for (size_t i = 0; i < game_picture_files().size(); ++i) failed |= save_picture(static_cast<char>('A' + i), words);
  return failed;
}

int write_picture(const std::filesystem::path& folder, char letter, const Words& words) {
  if (letter < 'A' || static_cast<size_t>(letter - 'A') >= game_picture_files().size()) return 1;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder);
  return save_picture(letter, words);
}

int write_tune(const std::filesystem::path& folder) {
  // C's files rather than a stream: the page builds this too, and streams weigh much there.
  const std::vector<uint8_t> wav = wav_file(compose_tune());
  std::FILE* out = std::fopen((folder / game_tune_file()).string().c_str(), "wb");
  const bool written = out && std::fwrite(wav.data(), 1, wav.size(), out) == wav.size();
  return out && std::fclose(out) == 0 && written ? 0 : 1;
}

int write_game_assets(const std::filesystem::path& folder) {
  const int failed = write_pictures(folder, FINNISH);
  return write_tune(folder) | failed;
}

}  // namespace art
