// The seven game files the benchmarks play with, drawn and composed once for all runs.
#pragma once

#include <filesystem>
#include <system_error>

#include "make_assets/assets.h"
#include "support/test_folder.h"

inline const TestFolder& game_folder() {
  static const TestFolder folder;
  static const bool written = art::write_game_assets(folder.path()) == 0;
  (void)written;
  return folder;
}

// The same files in a folder in memory (tmpfs), where the statistics save's syncs cost nothing:
// a game's figure there is the program's own, apart from the disk. Null where there is none.
inline const TestFolder* game_folder_in_memory() {
  static const TestFolder* folder = [] () -> const TestFolder* {
    std::error_code ec;
    if (!std::filesystem::is_directory("/dev/shm", ec)) return nullptr;
    static const TestFolder inMemory("/dev/shm");
    if (art::write_game_assets(inMemory.path()) != 0) return nullptr;
    return &inMemory;
  }();
  return folder;
}
