/*
 * Holds the port's command-line options and exit statuses as constant tables and builds the help
 * text from them, so an entry added to a table appears in the help with no other change. The keys
 * of the settings file are derived from the same option names. Nothing here reads the command
 * line: callers get views of the tables, which stay valid for the whole run.
 */
#include "platform/port/option_table.h"

#include <csignal>

#include "platform/port/exit_statuses.h"
#include "platform/port/options.h"

namespace pc {

namespace {

// The order here is the order in the help. A name must start with "--", since setting_key skips
// two characters, and an option without a value has "" and not null, since help_line reads its
// first character. The last field tells whether the settings file may set the option.
constexpr OptionEntry OPTIONS[] = {
    {"--help", Takes::NOTHING, "", "this text, then the game's own help", false},
    {"--version", Takes::NOTHING, "", "the version of the port", false},
    {"--config", Takes::FILE, "FILE", "read the settings from FILE, not ~/.config/karmu/karmu.conf", false},
    {"--printconf", Takes::NOTHING, "", "print the settings in effect, as a settings file", false},
    {"--fullscreen", Takes::NOTHING, "", "start in full screen (Alt+Enter switches)", true},
    {"--scale", Takes::NUMBER, "N", "a window of N times 320 x 240 (N from 1 to 16)", true},
    {"--volume", Takes::NUMBER, "N", "the sound's volume, 0 to 100 (F9, F10 change it)", true},
    {"--mute", Takes::NOTHING, "", "start without sound (F8 switches)", true},
    {"--screenshot-folder", Takes::FOLDER, "DIR", "where F12 saves the screen (default: Pictures/Karmu)", true},
    {"--screenshot-4x3", Takes::NOTHING, "", "F12 also saves a 4:3 copy, as the window shows it", true},
    {"--dir", Takes::FOLDER, "DIR", "the player's folder: statistics, and screenshots if unset", true},
    {"--data", Takes::FOLDER, "DIR", "the folder of the pictures and the tune", true},
    {"--lang", Takes::LANGUAGE, "LANG", "fi or en: the machine in Finnish or in English (default: the locale's)", true},
    {"--record", Takes::FILE, "FILE", "write a demo of the game into FILE", false},
    {"--replay", Takes::FILE, "FILE", "play the demo in FILE", false},
};

// Kept out of OPTIONS, so option_table() does not list it; options_help adds its line after the
// others.
constexpr OptionEntry END_OF_OPTIONS = {"--", Takes::NOTHING, "", "every word after it goes to the game", false};

// The game's own statuses (no mouse driver 1, statistics not saved 4) are the program's; the
// others are the port's.
constexpr StatusEntry STATUSES[] = {
    {0, "the game ended and its statistics were saved; help or version printed"},
    {1, "no mouse driver; the demo of --record could not be written"},
    {STATUS_BAD_OPTIONS, "a picture missing or bad, no memory, a demo not playable, a bad option"},
    {STATUS_NO_DISPLAY, "no display to open the window on"},
    {4, "the game ended, its statistics not read or saved, or its report not printed"},
    {STATUS_FORCED_CLOSE, "a second close request ended the program at once"},
    {128 + SIGPIPE, "standard output was a pipe that closed (SIGPIPE), after the statistics were saved"},
};

// The longest left side, "--screenshot-folder DIR", has 23 characters, which leaves one space; at
// 24 or more the effect would follow with no gap.
constexpr int HELP_COLUMN = 24;   // where an option's effect starts, after two spaces
constexpr int STATUS_COLUMN = 5;  // where a status's meaning starts

// Text already at the width or over it comes back whole. The test also keeps the unsigned
// subtraction from wrapping round.
std::string padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// "--scale N" has 9 characters, so 15 spaces follow and the effect starts after 26 characters, the
// two leading spaces included.
std::string help_line(const OptionEntry& o) {
  std::string left = o.name;
  if (*o.value) left += std::string(" ") + o.value;
  return "  " + padded(left, HELP_COLUMN) + o.effect + "\n";
}

}  // namespace

std::span<const OptionEntry> option_table() { return OPTIONS; }

// "--screenshot-4x3" becomes "screenshot_4x3".
std::string setting_key(const OptionEntry& entry) {
  std::string key = entry.name + 2;
  for (char& c : key) {
    if (c == '-') c = '_';
  }
  return key;
}

// The match is exact, so "screenshot-folder" with its hyphen finds nothing. "config" gives null
// too: it is an option but not a setting.
const OptionEntry* setting_option(const std::string& key) {
  for (const OptionEntry& o : OPTIONS) {
    if (o.setting && setting_key(o) == key) return &o;
  }
  return nullptr;
}
const OptionEntry& end_of_options() { return END_OF_OPTIONS; }
std::span<const StatusEntry> status_table() { return STATUSES; }

// Ends with the heading of the game's own help, so the caller has to print that text straight
// after it.
std::string options_help() {
  std::string help =
      "Usage: karmu [OPTION]... [/?|/M|/G]\n"
      "A fruit machine of 1997 for MS-DOS, on a virtual PC of its own.\n"
      "\n"
      "Options of this port (before, after or among the game's own switches):\n";
  for (const OptionEntry& o : OPTIONS) help += help_line(o);
  help += help_line(END_OF_OPTIONS);
  help += "\nExit status:\n";
  for (const StatusEntry& s : STATUSES) help += "  " + padded(std::to_string(s.status), STATUS_COLUMN) + s.when + "\n";
  help += "\nThe game's own help:\n";
  return help;
}

}  // namespace pc
