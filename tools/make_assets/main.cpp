// make_assets FOLDER: writes the game's six pictures and the intro tune into FOLDER.
// make_assets --icon SIZE FILE: writes the program's icon, SIZE pixels square, as a PNG file.
// make_assets --english FOLDER: writes the six pictures of the English machine into FOLDER.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "make_assets/assets.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--icon") == 0) {
    char* rest = nullptr;
    const long size = std::strtol(argv[2], &rest, 10);
    if (*rest != '\0' || size <= 0 || size > art::ICON_LARGEST || size % art::ICON_BASE != 0) {
      std::fprintf(stderr, "make_assets: the icon's size is a multiple of %d up to %d\n", art::ICON_BASE,
                   art::ICON_LARGEST);
      return 2;
    }
    if (art::write_icon(argv[3], static_cast<int>(size)) != 0) {
      std::fprintf(stderr, "make_assets: could not write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--english") == 0) {
    if (art::write_pictures(argv[2], art::ENGLISH) == 0) return 0;
    std::fprintf(stderr, "make_assets: could not write the English pictures into %s\n", argv[2]);
    return 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_assets FOLDER\n       make_assets --icon SIZE FILE\n       make_assets --english FOLDER\n");
    return 2;
  }
  if (art::write_game_assets(argv[1]) != 0) {
    std::fprintf(stderr, "make_assets: could not write the files into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
