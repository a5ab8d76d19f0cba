// The game's files in the page: the six pictures and the intro tune are drawn and composed as the
// page's program starts, by the code that makes them for the native build, into the page's DOS
// folder, instead of being downloaded. The page calls karmu_play only once the program is ready.
#include <cstdio>

#include "make_assets/assets.h"

#ifndef KARMU_PAGE_DOS_FOLDER
#error "the page's build defines KARMU_PAGE_DOS_FOLDER"
#endif

int main() {
  if (art::write_game_assets(KARMU_PAGE_DOS_FOLDER) != 0) {
    std::fprintf(stderr, "karmu: the game's pictures and tune could not be made in %s\n", KARMU_PAGE_DOS_FOLDER);
    return 1;
  }
  return 0;
}
