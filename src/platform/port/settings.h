// The player's settings file: the options that shape the game for players (the window, the sound,
// the screenshots, the folders, the language), kept between runs. The command line overrides it;
// the game only reads it, never writes it.
//
// The file is small text: "key = value" lines, where the key is an option's name without "--"
// and with "_" for "-" ("screenshot_folder = /home/me/Pictures" is --screenshot-folder), and a
// switch takes yes or no. Lines that begin with "#" or ";" are comments; a "[karmu]" line may head
// the settings. An empty value leaves the setting as it was (its default). A bad line (no "=", a key
// that is no setting, a value that does not fit, another section) gives one line for standard
// error naming the file and the line; that setting keeps its default, and the game still starts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/port/options.h"

namespace pc {

// The usual settings file: $XDG_CONFIG_HOME/karmu/karmu.conf for an absolute XDG_CONFIG_HOME, else
// $HOME/.config/karmu/karmu.conf; empty where neither is set.
std::filesystem::path usual_settings_file(const char* xdgConfigHome, const char* home);

// Reads the settings in `text`, the file `name`'s, onto `options`. Each bad line adds one line for
// standard error to `problems` ("karmu: NAME:LINE: why").
void read_settings(const std::string& text, const std::string& name, Options& options,
                   std::vector<std::string>& problems);

// Reads the settings file. A missing file is no problem unless the player chose it (`chosen`, with
// --config); one that cannot be read adds its line to `problems` and gives no settings.
void read_settings_file(const std::filesystem::path& file, bool chosen, Options& options,
                        std::vector<std::string>& problems);

// The settings in `options` as a settings file, each with its comment: read back, it gives the
// same settings. A value that a line cannot hold (a line end in a folder's name) is left out, with
// a comment saying so.
std::string settings_text(const Options& options);

// The longest settings file read; a longer one is refused.
constexpr size_t LARGEST_SETTINGS_FILE = 64 * 1024;

// The whole of a small file (a settings file, user-dirs.dirs), through links: false when it cannot
// be read (`why` says why; `missing` when there is none) or is longer than `largest` bytes (`why`
// is then empty).
bool read_small_file(const std::filesystem::path& file, size_t largest, std::string& text, std::string& why,
                     bool& missing);

}  // namespace pc
