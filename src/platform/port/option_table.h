// The port's options and exit statuses, written once: the parser reads the options from here,
// --help is made from here, and a test holds the manual pages and the README to these lists.
#pragma once

#include <span>
#include <string>

namespace pc {

enum class Takes { NOTHING, NUMBER, FOLDER, FILE, LANGUAGE };

struct OptionEntry {
  const char* name;    // "--scale"
  Takes takes;
  const char* value;   // the value's name in the help ("N"), empty for none
  const char* effect;  // one line of the help
  bool setting;        // also a setting of the settings file, its key the name without "--" and with _ for -
};

// The options the parser knows, in the order the help lists them.
std::span<const OptionEntry> option_table();
// The option of a setting of the settings file ("screenshot_folder"), or null.
const OptionEntry* setting_option(const std::string& key);
// The key of an option that is a setting: "--screenshot-folder" is "screenshot_folder".
std::string setting_key(const OptionEntry& entry);
// "--": every word after it is the program's (listed in the help, never looked up).
const OptionEntry& end_of_options();

struct StatusEntry {
  int status;
  const char* when;  // one line of the help
};

// Every status the game's program for players ends with, in rising order.
std::span<const StatusEntry> status_table();

// What --help prints before the game's own help: the usage, the options and the exit statuses.
std::string options_help();

}  // namespace pc
