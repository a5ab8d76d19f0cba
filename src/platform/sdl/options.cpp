/*
 * Splits the command line into the port's options and the program's words in one pass. Each option
 * name is looked up in option_table(), which says whether a value follows, and set_option() then
 * stores it. window_option_words() goes the other way, from settings back to words.
 */
#include "platform/sdl/options.h"

#include <charconv>

namespace pc {

namespace {

const char* value_name(Takes takes) {
  switch (takes) {
    case Takes::NUMBER: return "a number";
    case Takes::FOLDER: return "a folder";
    case Takes::FILE: return "a file";
    case Takes::NOTHING: break;
  }
  return "nothing";
}

// The name is already known to be in the table. A new table entry needs a branch here too, or it
// is accepted without effect.
bool set_option(const std::string& name, const std::string& value, Options& o, std::string& error) {
  if (name == "--help") o.help = true;
  if (name == "--version") o.version = true;
  if (name == "--fullscreen") o.fullscreen = true;
  if (name == "--mute") o.mute = true;
  if (name == "--dir") o.dir = value;
  if (name == "--data") o.data = value;
  if (name == "--record") o.record = value;
  if (name == "--replay") o.replay = value;
  if (name == "--scale") {
    int n = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
    // The end pointer check refuses "3x", where from_chars stops after the 3; a number too large
    // for int is reported through `ec`.
    if (r.ec != std::errc() || r.ptr != value.data() + value.size() || n < 1 || n > LARGEST_SCALE) {
      error = "--scale takes a whole number from 1 to " + std::to_string(LARGEST_SCALE) + ", not \"" + value + "\"";
      return false;
    }
    o.scale = n;
  }
  return true;
}

}  // namespace

bool parse_options(const std::vector<std::string>& words, Options& options, std::string& error) {
  Options o;
  bool programOnly = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Words such as "/?" or "-" go to the program. After the first "--", even another "--" does.
    if (programOnly || word.size() < 3 || word.compare(0, 2, "--") != 0) {
      if (!programOnly && word == "--") {
        programOnly = true;
        continue;
      }
      o.programArgs.push_back(word);
      continue;
    }
    const size_t equals = word.find('=');
    // Without '=' the position is npos and substr takes the whole word.
    const std::string name = word.substr(0, equals);
    const OptionEntry* known = nullptr;
    for (const OptionEntry& k : option_table()) {
      if (name == k.name) known = &k;
    }
    if (!known) {
      error = "unknown option " + name + " (karmu --help lists the options)";
      return false;
    }
    std::string value;
    if (known->takes == Takes::NOTHING) {
      if (equals != std::string::npos) {
        error = name + " takes no value";
        return false;
      }
    } else if (equals != std::string::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < words.size()) {
      // Taken whatever it looks like, and stepped over so that the loop does not read it again.
      value = words[++i];
    } else {
      error = name + " needs " + value_name(known->takes);
      return false;
    }
    // An empty path in Options means not given, so "--record=" would otherwise be ignored
    // silently.
    if (known->takes != Takes::NOTHING && value.empty()) {
      error = name + " needs " + value_name(known->takes) + ", not an empty word";
      return false;
    }
    if (!set_option(name, value, o, error)) return false;
  }
  if (!o.record.empty() && !o.replay.empty()) {
    error = "--record and --replay exclude each other";
    return false;
  }
  // Assigned only after every check, so a refused command line leaves the caller's options
  // untouched.
  options = o;
  return true;
}

std::string version_text() { return "karmu " KARMU_VERSION "\n"; }

std::vector<std::string> window_option_words(const Options& options) {
  std::vector<std::string> words;
  if (options.fullscreen) words.push_back("--fullscreen");
  // Scale 0 is the default size and lies outside what --scale accepts, so it is not written.
  if (options.scale > 0) words.push_back("--scale=" + std::to_string(options.scale));
  if (options.mute) words.push_back("--mute");
  return words;
}

}  // namespace pc
