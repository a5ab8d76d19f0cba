// The seven game files the benchmarks play with, drawn and composed once for all runs.
#pragma once

#include "make_assets/assets.h"
#include "support/test_folder.h"

inline const TestFolder& game_folder() {
  static const TestFolder folder;
  static const bool written = art::write_game_assets(folder.path()) == 0;
  (void)written;
  return folder;
}
