// The port's own options, in the usual long form, taken off the command line before the program
// sees it. Every other word (the game's switches /?, /M, /G, and anything else) reaches the
// program unchanged and in its order, so that its first argument stays its first argument; after
// "--" every word is the program's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sdl/option_table.h"

namespace pc {

struct Options {
  bool help = false;
  bool version = false;
  bool fullscreen = false;
  int scale = 0;  // the window is scale x (320 x 240); 0: its default size
  bool mute = false;
  std::filesystem::path dir;     // the player's folder; empty: the default one
  std::filesystem::path data;    // the folder of the pictures and the tune; empty: found
  std::filesystem::path record;  // write a demo of the run here; empty: none
  std::filesystem::path replay;  // play this demo; empty: none
  std::vector<std::string> programArgs;
};

// Status of a run refused for its options.
constexpr int STATUS_BAD_OPTIONS = 2;
constexpr int LARGEST_SCALE = 16;

// Reads `words` (the command line after the program's name). False, with `error` saying why in
// one line, for an option the port does not know, a value that is missing or does not fit, or
// options that exclude each other.
bool parse_options(const std::vector<std::string>& words, Options& options, std::string& error);

// What --version prints.
std::string version_text();
// The options that shape the window and the sound, one word each ("--scale=3"), as a demo keeps them.
std::vector<std::string> window_option_words(const Options& options);

}  // namespace pc
