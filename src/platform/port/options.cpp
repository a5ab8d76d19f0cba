/*
 * Turns command line words into an Options, and single options to and from text. Three lookups by
 * name give the field an option fills; set_option and option_value share them, so writing and
 * reading agree on the field. parse_options finds each option's entry in option_table, works out
 * its value and passes it to set_option on a copy. Options that exclude each other are checked
 * after the last word, and only then is the caller's Options replaced.
 */
#include "platform/port/options.h"

#include <charconv>

namespace pc {

namespace {

const char* value_name(Takes takes) {
  switch (takes) {
    case Takes::NUMBER: return "a number";
    case Takes::FOLDER: return "a folder";
    case Takes::FILE: return "a file";
    case Takes::LANGUAGE: return "fi or en";
    case Takes::NOTHING: break;
  }
  return "nothing";
}

// A whole number from `lo` to `hi`, the whole of `value`.
bool whole_number(const std::string& value, int lo, int hi, int& n) {
  // from_chars takes no leading blank or plus sign and stops at the first character that does not
  // fit, so the test of r.ptr refuses "3x". On a number out of range n has already been written,
  // which is why set_option reads into a local first.
  const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
  return r.ec == std::errc() && r.ptr == value.data() + value.size() && n >= lo && n <= hi;
}

// The words a switch is set with: yes, true, on, 1 and no, false, off, 0.
bool switch_value(const std::string& value, bool& on) {
  for (const char* yes : {"yes", "true", "on", "1"}) {
    if (value == yes) return on = true;
  }
  for (const char* no : {"no", "false", "off", "0"}) {
    if (value == no) {
      on = false;
      return true;
    }
  }
  return false;
}

// The switches, by name (in options to read or to write).
template <class O>
auto switch_of(const std::string& name, O& o) -> decltype(&o.help) {
  // O is Options or const Options and the result follows it: set_option gets a pointer to write
  // through, option_value one to const. Null means the name is no switch.
  if (name == "--help") return &o.help;
  if (name == "--version") return &o.version;
  if (name == "--printconf") return &o.printconf;
  if (name == "--fullscreen") return &o.fullscreen;
  if (name == "--mute") return &o.mute;
  if (name == "--screenshot-4x3") return &o.screenshot4x3;
  return nullptr;
}

// The options that take a file or a folder, by name.
template <class O>
auto path_of(const std::string& name, O& o) -> decltype(&o.dir) {
  if (name == "--config") return &o.config;
  if (name == "--screenshot-folder") return &o.screenshotFolder;
  if (name == "--dir") return &o.dir;
  if (name == "--data") return &o.data;
  if (name == "--record") return &o.record;
  if (name == "--replay") return &o.replay;
  return nullptr;
}

// The options that take a number, by name, with their range.
template <class O>
auto number_of(const std::string& name, O& o, int& lo, int& hi) -> decltype(&o.scale) {
  // The range is filled in for any name, but means something only with a result that is not null.
  // Scale starts at 1 because 0 stands for the default size; volume 0 is a real value.
  lo = name == "--volume" ? 0 : 1;
  hi = name == "--volume" ? LARGEST_VOLUME : LARGEST_SCALE;
  if (name == "--scale") return &o.scale;
  if (name == "--volume") return &o.volume;
  return nullptr;
}

}  // namespace

bool set_option(const OptionEntry& entry, const std::string& value, const std::string& label, Options& o,
                std::string& error) {
  const std::string name = entry.name;
  // A name matches at most one of the lookups below, and a value is checked before its field is
  // written, so a refusal leaves o as it was.
  if (bool* on = switch_of(name, o)) {
    bool v = false;
    if (!switch_value(value, v)) {
      error = label + " takes yes or no, not \"" + value + "\"";
      return false;
    }
    *on = v;
  }
  if (std::filesystem::path* path = path_of(name, o)) *path = value;
  if (name == "--lang") {
    if (value != "fi" && value != "en") {
      error = label + " takes fi or en, not \"" + value + "\"";
      return false;
    }
    o.lang = value;
  }
  int lo = 0, hi = 0;
  if (int* number = number_of(name, o, lo, hi)) {
    int n = 0;
    if (!whole_number(value, lo, hi, n)) {
      error = label + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not \"" +
              value + "\"";
      return false;
    }
    *number = n;
  }
  return true;
}

std::string option_value(const OptionEntry& entry, const Options& o) {
  const std::string name = entry.name;
  if (const bool* on = switch_of(name, o)) return *on ? "yes" : "no";
  if (const std::filesystem::path* path = path_of(name, o)) return path->string();
  if (name == "--lang") return o.lang;
  int lo = 0, hi = 0;
  // A scale of 0 is outside the range set_option takes, so it is given as empty, the default; a
  // volume of 0 is given as "0".
  if (const int* number = number_of(name, o, lo, hi)) return *number > 0 || name == "--volume" ? std::to_string(*number) : "";
  return "";
}

bool parse_options(const std::vector<std::string>& words, Options& options, std::string& error) {
  return parse_options(words, Options{}, options, error);
}

bool parse_options(const std::vector<std::string>& words, const Options& base, Options& options, std::string& error) {
  Options o = base;
  o.programArgs.clear();
  bool langGiven = false;

  bool programOnly = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Words such as "/M" and "-x" go to the program. The first "--" is dropped and hands over all
    // words after it, so a second "--" does reach the program.
    if (programOnly || word.size() < 3 || word.compare(0, 2, "--") != 0) {
      if (!programOnly && word == "--") {
        programOnly = true;
        continue;
      }
      o.programArgs.push_back(word);
      continue;
    }
    // Only the first = splits: "--dir=a=b" is "--dir" with the value "a=b". Without one, equals is
    // npos and substr gives the whole word.
    const size_t equals = word.find('=');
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
      // Moving i on uses up the value's word, so that it is not read again as an option or passed
      // to the program.
      value = words[++i];
    } else {
      error = name + " needs " + value_name(known->takes);
      return false;
    }
    if (known->takes != Takes::NOTHING && value.empty()) {
      error = name + " needs " + value_name(known->takes) + ", not an empty word";
      return false;
    }
    if (known->takes == Takes::NOTHING) value = "yes";
    if (!set_option(*known, value, name, o, error)) return false;
    if (name == "--lang") langGiven = true;
  }
  if (!o.record.empty() && !o.replay.empty()) {
    error = "--record and --replay exclude each other";
    return false;
  }
  // A demo keeps the prints of the data folder's files and replays with them: the Finnish machine.
  // The settings file's language is for the games played, not for demos.
  if (!langGiven && (!o.record.empty() || !o.replay.empty())) o.lang.clear();
  // A language that came only from base has been cleared by now, so "en" here was given on the
  // command line.
  if (o.lang == "en" && (!o.record.empty() || !o.replay.empty())) {
    error = "--lang en and --record or --replay exclude each other: demos play on the Finnish machine";
    return false;
  }
  options = o;
  return true;
}

std::string version_text() { return "karmu " KARMU_VERSION "\n"; }

std::vector<std::string> window_option_words(const Options& options) {
  std::vector<std::string> words;
  if (options.fullscreen) words.push_back("--fullscreen");
  if (options.scale > 0) words.push_back("--scale=" + std::to_string(options.scale));
  if (options.mute) words.push_back("--mute");
  return words;
}

}  // namespace pc
