// make_assets FOLDER: writes the game's six pictures and the intro tune into FOLDER.
#include <cstdio>

#include "make_assets/assets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_assets FOLDER\n");
    return 2;
  }
  if (art::write_game_assets(argv[1]) != 0) {
    std::fprintf(stderr, "make_assets: could not write the files into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
