/*
 * Reads the player's settings text onto an Options and writes an Options back as such text.
 * read_settings_file loads the file whole through read_small_file and passes it to read_settings,
 * which looks up each key and leaves the checking of values to set_option. settings_text goes the
 * other way with option_value, so the two directions must keep the same forms. Problems are
 * collected as lines for the caller, and none of them stops the reading of later lines.
 */
#include "platform/port/settings.h"

#include <unistd.h>

#include <cerrno>

#include "platform/pc/host_files.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

const char* const SECTION = "[karmu]";
const char* const BLANKS = " \t\r";

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(BLANKS);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(BLANKS) - first + 1);
}

// Text of the file in a line for standard error: its control characters (a terminal's escapes) as "?".
std::string shown(std::string text) {
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative, count as
  // below 0x20 and turn into "?".
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

// A value a line can hold and give back as it is: no control characters, no blanks at its ends.
bool fits_a_line(const std::string& value) {
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  // read_settings trims each value, so a folder name that begins or ends with a blank would come
  // back changed.
  return trimmed(value) == value;
}

}  // namespace

bool read_small_file(const fs::path& file, size_t largest, std::string& text, std::string& why, bool& missing) {
  HostFailure failure;
  const int fd = open_for_reading(file, failure);
  missing = fd < 0 && failure.error == FileError::NOT_FOUND;
  if (fd < 0) {
    why = failure.text;
    return false;
  }
  text.clear();
  // An empty why together with a false result is how the caller knows a file that is too long, so
  // it must be cleared before reading starts.
  why.clear();
  char buffer[4096];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      why = failure_from_errno(errno).text;
      ok = false;
      break;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Checked after each piece, so reading stops at most one buffer past the limit; a file of
    // exactly `largest` bytes is accepted. After a failure, text may hold the part read so far.
    if (text.size() > largest) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

fs::path usual_settings_file(const char* xdgConfigHome, const char* home) {
  if (xdgConfigHome && *xdgConfigHome && fs::path(xdgConfigHome).is_absolute()) {
    return fs::path(xdgConfigHome) / "karmu" / "karmu.conf";
  }
  if (home && *home) return fs::path(home) / ".config" / "karmu" / "karmu.conf";
  return {};
}

void read_settings(const std::string& text, const std::string& name, Options& options,
                   std::vector<std::string>& problems) {
  bool inOtherSection = false;
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    auto problem = [&](const std::string& why) {
      problems.push_back("karmu: " + name + ":" + std::to_string(number) + ": " + why);
    };
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      // The flag starts false, so settings above any section line count too, and a later "[karmu]"
      // line turns reading on again.
      inOtherSection = line != SECTION;
      if (inOtherSection) problem("the section " + shown(line) + " is not Karmu's; its settings are left out");
      continue;
    }
    if (inOtherSection) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      problem("\"" + shown(line) + "\" is no \"key = value\" line; left out");
      continue;
    }
    const std::string key = trimmed(line.substr(0, equals));
    const std::string value = trimmed(line.substr(equals + 1));
    const OptionEntry* entry = setting_option(key);
    if (!entry) {
      problem("\"" + shown(key) + "\" is no setting (karmu --printconf lists them); left out");
      continue;
    }
    if (value.empty()) continue;  // the default
    // The value is tried on a copy, so a refused line changes nothing in options. Where a key is
    // repeated, the last value that fits wins.
    Options changed = options;
    std::string error;
    if (!set_option(*entry, value, key, changed, error)) {
      problem(shown(error) + "; it keeps its default");
      continue;
    }
    options = changed;
  }
}

void read_settings_file(const fs::path& file, bool chosen, Options& options, std::vector<std::string>& problems) {
  if (file.empty()) return;
  std::string text, why;
  bool missing = false;
  if (!read_small_file(file, LARGEST_SETTINGS_FILE, text, why, missing)) {
    // The length limit is the one failure without a reason in why. Any other is reported, except a
    // missing file the player did not ask for.
    if (why.empty()) {
      problems.push_back("karmu: " + file.string() + ": longer than " + std::to_string(LARGEST_SETTINGS_FILE) +
                         " bytes, so not read: the settings are the defaults");
    } else if (chosen || !missing) {
      problems.push_back("karmu: cannot read the settings " + file.string() + " (" + why +
                         "): the settings are the defaults");
    }
    return;
  }
  read_settings(text, file.string(), options, problems);
}

std::string settings_text(const Options& options) {
  std::string text =
      "# Karmu's settings, as karmu --printconf prints those in effect. The game reads them from\n"
      "# ~/.config/karmu/karmu.conf (or --config FILE) and never writes them; the command line\n"
      "# overrides them. \"key = value\" lines, yes or no for a switch; an empty value is the default.\n" +
      std::string(SECTION) + "\n";
  for (const OptionEntry& entry : option_table()) {
    if (!entry.setting) continue;
    const std::string key = setting_key(entry);
    const std::string value = option_value(entry, options);
    text += "\n# " + std::string(entry.effect) + "\n";
    // An empty value fits and is written as "key =", which read_settings skips, so it reads back
    // as the default.
    if (fits_a_line(value)) {
      text += key + (value.empty() ? " =\n" : " = " + value + "\n");
    } else {
      text += "# " + key + ": its value cannot be written on one line, so it is left out\n";
    }
  }
  return text;
}

}  // namespace pc
