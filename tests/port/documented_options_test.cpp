// The options and exit statuses as the code lists them are the ones --help, the manual pages and
// the README list: every entry, in the same order, with the same value names, and nothing more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "game/statistics.h"
#include "platform/port/options.h"
#include "platform/sdl/window_host.h"
#include "replay_options.h"

namespace {

using Words = std::vector<std::string>;

// Reads the file whole and in binary, so its line ends reach the patterns unchanged.
// KARMU_SOURCE_DIR has to be set: a null from getenv cannot be made into a string. A file that
// does not open gives "", which is why the tests assert that the manuals and the README are not
// empty.
std::string source_file(const std::string& name) {
  std::ifstream in(std::string(std::getenv("KARMU_SOURCE_DIR")) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The part of `text` from the line `heading` to the next line that starts with `next`.
std::string section(const std::string& text, const std::string& heading, const std::string& next) {
  // The heading must be a whole line with another line before it. A missing one gives "", in which
  // no pattern matches, so a comparison with a table that has entries fails.
  const size_t start = text.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  // The search starts just past the heading's own line end. With `next` as "\n" the section ends
  // at the first blank line after its entries, and a blank line directly under the heading does
  // not end it.
  const size_t end = text.find("\n" + next, start + heading.size() + 2);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every first group of `pattern` in `text`, in order.
Words matches(const std::string& text, const std::string& pattern) {
  Words found;
  const std::regex re(pattern);
  // The iterator keeps a pointer to `re`, so the regex must be a named object that outlives the
  // loop. Matches do not overlap: a line end taken by one match cannot begin the next.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    std::string m = (*it)[1].str();
    // The second group is the value's name and may be absent: "--scale" and "N" become "--scale
    // N", while "--mute" stays alone. This is the form code_options() builds.
    if (it->size() > 2 && (*it)[2].matched && !(*it)[2].str().empty()) m += " " + (*it)[2].str();
    found.push_back(m);
  }
  return found;
}

std::string lower(std::string s) {
  // tolower is undefined for negative values, so a char is made unsigned first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The port's options as "--scale N", the end of options last.
Words code_options(bool lowerValues) {
  Words words;
  for (const pc::OptionEntry& o : pc::option_table()) {
    // An option without a value has an empty value name, not a null one, and gets no trailing
    // space. Upper case is how the help and the README write value names; the manual has them in
    // lower case, hence `lowerValues`.
    words.push_back(std::string(o.name) + (*o.value ? std::string(" ") + (lowerValues ? lower(o.value) : o.value) : ""));
  }
  // The end of options is not in option_table(), yet the documents list it, so it is added here.
  // The patterns allow no letters after the dashes for its sake.
  words.push_back(pc::end_of_options().name);
  return words;
}

Words code_statuses() {
  Words words;
  for (const pc::StatusEntry& s : pc::status_table()) words.push_back(std::to_string(s.status));
  return words;
}

// "\-\-scale" in roff is "--scale".
std::string plain(std::string roff) { return std::regex_replace(roff, std::regex(R"(\\-)"), "-"); }

Words plain(Words words) {
  for (std::string& w : words) w = plain(w);
  return words;
}

TEST(DocumentedOptions, TheStatusesAreTheCodesOwn) {
  const Words statuses = code_statuses();
  // These must be in the table. The other tests then compare the table with the documents, so a
  // status missing here would otherwise go unnoticed in both.
  for (int status : {0, 1, 2, pc::STATUS_BAD_OPTIONS, pc::STATUS_NO_DISPLAY, STATUS_STATISTICS_NOT_SAVED,
                     pc::STATUS_FORCED_CLOSE}) {
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), std::to_string(status)), statuses.end()) << status;
  }
  // With <= two equal neighbours count as unsorted, so the statuses must rise strictly: 1, 2, 2
  // fails.
  EXPECT_TRUE(std::is_sorted(pc::status_table().begin(), pc::status_table().end(),
                             [](const pc::StatusEntry& a, const pc::StatusEntry& b) { return a.status <= b.status; }));
}

TEST(DocumentedOptions, HelpListsTheTables) {
  const std::string help = pc::options_help();
  EXPECT_EQ(matches(section(help, "Options of this port (before, after or among the game's own switches):", "\n"),
                    R"(\n  (--[a-z0-9-]*)(?: ([A-Z]+))? )"),
            code_options(false));
  EXPECT_EQ(matches(section(help, "Exit status:", "\n"), R"(\n  ([0-9]+) )"), code_statuses());
}

TEST(DocumentedOptions, TheManualListsTheTables) {
  const std::string manual = source_file("packaging/karmu.6");
  ASSERT_FALSE(manual.empty());
  // An entry is .B for an option alone and .BI for one with a value, as in .BI \-\-scale " n".
  // matches() gives "\-\-scale n" and plain() turns it into "--scale n". An entry in another form
  // is not matched and shows up as a missing word.
  EXPECT_EQ(plain(matches(section(manual, ".SH OPTIONS", ".SH"), R"(\n\.TP\n\.BI? (\\-\\-[a-z0-9\\-]*)(?: \" ([a-z]+)\")?\n)")),
            code_options(true));
  EXPECT_EQ(matches(section(manual, ".SH EXIT STATUS", ".SH"), R"(\n\.TP\n\.B ([0-9]+)\n)"), code_statuses());
  for (const char* part : {".SH KEYS", ".SH FILES", ".SH ENVIRONMENT", ".SH EXIT STATUS", ".SH EXAMPLES"}) {
    EXPECT_NE(manual.find(std::string("\n") + part + "\n"), std::string::npos) << part;
  }
  EXPECT_NE(manual.find("\n.B F12\n"), std::string::npos) << "the screenshot key";
  EXPECT_NE(manual.find("\n.B F11\n"), std::string::npos) << "the video key";
}

TEST(DocumentedOptions, TheReadmeListsTheTables) {
  const std::string readme = source_file("README.md");
  ASSERT_FALSE(readme.empty());
  EXPECT_EQ(matches(section(readme, "| option | effect |", "\n"), R"(\n\| `(--[a-z0-9-]*)(?: ([A-Z]+))?` \|)"),
            code_options(false));
  EXPECT_EQ(matches(section(readme, "| exit status | when |", "\n"), R"(\n\| ([0-9]+) \|)"), code_statuses());
  // The window's own keys, each also in the manual's.
  const Words keys = matches(section(readme, "| key | effect |", "\n"), R"(\n\| ([A-Z][A-Za-z0-9+]*) \|)");
  EXPECT_EQ(keys, (Words{"Alt+Enter", "F12", "F11", "F8", "F9", "F10"}));
  const std::string manualKeys = section(source_file("packaging/karmu.6"), ".SH KEYS", ".SH");
  for (const std::string& key : keys) EXPECT_NE(manualKeys.find("\n.B " + key + "\n"), std::string::npos) << key;
}

// karmu_replay's own page and the README's usage line.
TEST(DocumentedOptions, TheReplayToolsManualAndUsageListItsTables) {
  const std::string manual = source_file("packaging/karmu_replay.6");
  ASSERT_FALSE(manual.empty());
  Words options;
  for (const replay_tool::ReplayOption& o : replay_tool::REPLAY_OPTIONS) options.push_back(o.name + std::string(" ") + lower(o.value));
  // A value may be several words here, so the last group allows spaces. The value is not optional
  // in this pattern: an option without one would need another form.
  EXPECT_EQ(plain(matches(section(manual, ".SH OPTIONS", ".SH"), R"(\n\.TP\n\.BI (\\-\\-[a-z]+(?:\\-[a-z]+)*) \" ([a-z ]+)\"\n)")), options);
  Words statuses;
  for (int s : replay_tool::REPLAY_STATUSES) statuses.push_back(std::to_string(s));
  EXPECT_EQ(matches(section(manual, ".SH EXIT STATUS", ".SH"), R"(\n\.TP\n\.B ([0-9]+)\n)"), statuses);
  const std::string usage = replay_tool::replay_usage();
  EXPECT_EQ(usage,
            "usage: karmu_replay [--data DIR] [--screenshot SECONDS FILE]... [--wav FILE] [--statistics FILE] "
            "[--video FILE] [--from SECONDS] [--to SECONDS] [--video-size WxH] [--fps RATE] DEMO\n");
  // Dropping the first 7 characters, "usage: ", leaves the line as the README has it, from the
  // program's name to the line end.
  EXPECT_NE(source_file("README.md").find("\n" + usage.substr(7)), std::string::npos) << "the README's usage line";
}

}  // namespace
