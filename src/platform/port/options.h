// The port's own options, in the usual long form, taken off the command line before the program
// sees it. Every other word (the game's switches /?, /M, /G, and anything else) reaches the
// program unchanged and in its order, so that its first argument stays its first argument; after
// "--" every word is the program's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/port/option_table.h"

namespace pc {

struct Options {
  bool help = false;
  bool version = false;
  std::filesystem::path config;  // the settings file to read; empty: the usual one
  bool printconf = false;        // print the settings in effect and end
  bool fullscreen = false;
  int scale = 0;  // the window is scale x (320 x 240); 0: its default size
  int volume = 100;  // percent of the full sound
  bool mute = false;
  std::filesystem::path screenshotFolder;  // where F12 saves; empty: the default one
  bool screenshot4x3 = false;              // F12 also saves a copy at 4:3, as the window shows it
  std::filesystem::path dir;     // the player's folder; empty: the default one
  std::filesystem::path data;    // the folder of the pictures and the tune; empty: found
  std::filesystem::path record;  // write a demo of the run here; empty: none
  std::filesystem::path replay;  // play this demo; empty: none
  std::string lang;              // the machine's language, "fi" or "en"; empty: from the locale
  std::vector<std::string> programArgs;
};

// Status of a run refused for its options.
constexpr int STATUS_BAD_OPTIONS = 2;
constexpr int LARGEST_SCALE = 16;
constexpr int LARGEST_VOLUME = 100;

// Reads `words` (the command line after the program's name). False, with `error` saying why in
// one line, for an option the port does not know, a value that is missing or does not fit, or
// options that exclude each other.
bool parse_options(const std::vector<std::string>& words, Options& options, std::string& error);
// The same over `base` (the settings file's): what the command line gives replaces the base's. A
// language from the base alone is left out of a demo (demos play on the Finnish machine).
bool parse_options(const std::vector<std::string>& words, const Options& base, Options& options, std::string& error);

// Sets the option `entry` (a setting of the settings file, or one from the command line) from its
// value in words: "yes" or "no" for a switch. False, with `error` saying why (naming the setting
// as `label`), for a value that does not fit; the options are then as they were.
bool set_option(const OptionEntry& entry, const std::string& value, const std::string& label, Options& options,
                std::string& error);
// The option's value in `options` as set_option reads it ("yes" or "no" for a switch).
std::string option_value(const OptionEntry& entry, const Options& options);

// What --version prints.
std::string version_text();
// The options that shape the window and the sound, one word each ("--scale=3"), as a demo keeps them.
std::vector<std::string> window_option_words(const Options& options);

}  // namespace pc
