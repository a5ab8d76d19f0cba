// make_assets FOLDER: writes the game's six pictures and the intro tune into FOLDER.
// make_assets --icon SIZE FILE: writes the program's icon, SIZE pixels square, as a PNG file.
// make_assets --icon-svg FILE: writes the icon as a scalable SVG picture.
// make_assets --icon-source SIZE FILE: writes the icon as a C++ source for the window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "make_assets/assets.h"

namespace {

const char* const USAGE =
    "usage: make_assets FOLDER\n"
    "       make_assets --icon SIZE FILE\n"
    "       make_assets --icon-svg FILE\n"
    "       make_assets --icon-source SIZE FILE\n";

// The icon's size in `text`, one of the sizes it is drawn in; 0 (with a line) for another.
int icon_size(const char* text) {
  char* rest = nullptr;
  const long size = std::strtol(text, &rest, 10);
  if (*rest == '\0' && std::find(std::begin(art::ICON_SIZES), std::end(art::ICON_SIZES), size) != std::end(art::ICON_SIZES)) {
    return static_cast<int>(size);
  }
  std::string sizes;
  for (int s : art::ICON_SIZES) sizes += (sizes.empty() ? "" : ", ") + std::to_string(s);
  std::fprintf(stderr, "make_assets: the icon's size is one of %s, not \"%s\"\n", sizes.c_str(), text);
  return 0;
}

int written(int result, const char* file) {
  if (result != 0) std::fprintf(stderr, "make_assets: could not write %s\n", file);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && (std::strcmp(argv[1], "--icon") == 0 || std::strcmp(argv[1], "--icon-source") == 0)) {
    const int size = icon_size(argv[2]);
    if (size == 0) return 2;
    const bool png = std::strcmp(argv[1], "--icon") == 0;
    return written(png ? art::write_icon(argv[3], size) : art::write_icon_source(argv[3], size), argv[3]);
  }
  if (argc == 3 && std::strcmp(argv[1], "--icon-svg") == 0) return written(art::write_icon_svg(argv[2]), argv[2]);
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(USAGE, stderr);
    return 2;
  }
  if (art::write_game_assets(argv[1]) != 0) {
    std::fprintf(stderr, "make_assets: could not write the files into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
