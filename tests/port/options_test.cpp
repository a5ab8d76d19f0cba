// The port's options: each taken off the command line with its value, the game's switches and
// every other word passed on unchanged and in their order, and every bad option refused with a
// line that says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/port/options.h"

namespace {

using pc::Options;
using Words = std::vector<std::string>;

// A command line that must be accepted. `holds` looks at the fields the case is about, and
// `programArgs` is the full list of words left for the game.
struct Good {
  Words words;
  std::function<bool(const Options&)> holds;
  Words programArgs;
};

// The cases also fix some finer rules. The last of a repeated option wins: --scale 1 --scale 2
// gives 2. A value is taken as it comes, even if it looks like an option: --dir --mute sets the
// folder to "--mute" and mutes nothing. The first "--" is dropped and all after it is passed on,
// so "/G", "--", "--" leaves "/G" and "--".
TEST(Options, TakesThePortsOptionsAndPassesTheRestOnInOrder) {
  const Good cases[] = {
      {{}, [](const Options& o) { return !o.help && !o.version && !o.fullscreen && o.scale == 0 && !o.mute; }, {}},
      {{"/?"}, [](const Options& o) { return !o.help; }, {"/?"}},
      {{"/M"}, [](const Options&) { return true; }, {"/M"}},
      {{"/g", "/M", "extra"}, [](const Options&) { return true; }, {"/g", "/M", "extra"}},
      {{"--mute", "/G"}, [](const Options& o) { return o.mute; }, {"/G"}},
      {{"/G", "--mute"}, [](const Options& o) { return o.mute; }, {"/G"}},
      {{"--fullscreen", "--scale", "3", "/M"}, [](const Options& o) { return o.fullscreen && o.scale == 3; }, {"/M"}},
      {{"--scale=16"}, [](const Options& o) { return o.scale == 16; }, {}},
      {{"--scale", "1", "--scale", "2"}, [](const Options& o) { return o.scale == 2; }, {}},
      {{"--dir", "/home/x/saves", "--data=/usr/share/karmu"},
       [](const Options& o) { return o.dir == "/home/x/saves" && o.data == "/usr/share/karmu"; }, {}},
      {{"--record", "game.demo", "/G"}, [](const Options& o) { return o.record == "game.demo" && o.replay.empty(); }, {"/G"}},
      {{"--replay=game.demo"}, [](const Options& o) { return o.replay == "game.demo" && o.record.empty(); }, {}},
      {{"--help", "/M"}, [](const Options& o) { return o.help; }, {"/M"}},
      {{"--lang", "en", "/G"}, [](const Options& o) { return o.lang == "en"; }, {"/G"}},
      {{"--lang=fi", "--record", "a.demo"}, [](const Options& o) { return o.lang == "fi"; }, {}},
      {{"/M"}, [](const Options& o) { return o.lang.empty(); }, {"/M"}},
      {{"--version"}, [](const Options& o) { return o.version; }, {}},
      // Words that are not long options are the game's, even when they look like options.
      {{"-h", "-", "/", "--"}, [](const Options&) { return true; }, {"-h", "-", "/"}},
      {{"--", "--mute", "/G"}, [](const Options& o) { return !o.mute; }, {"--mute", "/G"}},
      {{"/G", "--", "--"}, [](const Options&) { return true; }, {"/G", "--"}},
      {{"--dir", "--mute"}, [](const Options& o) { return o.dir == "--mute" && !o.mute; }, {}},
      {{"a b", "\xe4"}, [](const Options&) { return true; }, {"a b", "\xe4"}},
  };
  for (const Good& c : cases) {
    Options o;
    // The parser must replace this list and not add to it: the first case has no words and expects
    // an empty list.
    o.programArgs = {"left over"};
    std::string error;
    std::string words;
    // The brackets keep a word with a space in it, such as "a b", apart from two words in a
    // failure's text.
    for (const std::string& w : c.words) words += " [" + w + "]";
    ASSERT_TRUE(pc::parse_options(c.words, o, error)) << words << ": " << error;
    EXPECT_EQ(error, "") << words;
    EXPECT_TRUE(c.holds(o)) << words;
    EXPECT_EQ(o.programArgs, c.programArgs) << words;
  }
}

TEST(Options, RefusesABadOptionWithOneLineSayingWhy) {
  // The whole line is compared, so changing a message means changing it here. A value that is
  // absent and one that is empty are told apart: "--dir" alone needs a folder, while an empty one
  // is "not an empty word". With --fast=1 the name is reported without its value.
  const std::pair<Words, const char*> cases[] = {
      {{"--fast"}, "unknown option --fast (karmu --help lists the options)"},
      {{"/G", "--Mute"}, "unknown option --Mute (karmu --help lists the options)"},
      {{"--full"}, "unknown option --full (karmu --help lists the options)"},
      {{"---"}, "unknown option --- (karmu --help lists the options)"},
      {{"--fast=1"}, "unknown option --fast (karmu --help lists the options)"},
      {{"--mute=yes"}, "--mute takes no value"},
      {{"--scale"}, "--scale needs a number"},
      {{"--scale", "0"}, "--scale takes a whole number from 1 to 16, not \"0\""},
      {{"--scale", "17"}, "--scale takes a whole number from 1 to 16, not \"17\""},
      {{"--scale", "-2"}, "--scale takes a whole number from 1 to 16, not \"-2\""},
      {{"--scale", "2x"}, "--scale takes a whole number from 1 to 16, not \"2x\""},
      {{"--scale", "99999999999999999999"}, "--scale takes a whole number from 1 to 16, not \"99999999999999999999\""},
      {{"--scale="}, "--scale needs a number, not an empty word"},
      {{"--dir"}, "--dir needs a folder"},
      {{"--data", ""}, "--data needs a folder, not an empty word"},
      {{"--record"}, "--record needs a file"},
      {{"--replay="}, "--replay needs a file, not an empty word"},
      {{"--record", "a.demo", "--replay", "b.demo"}, "--record and --replay exclude each other"},
      {{"--lang"}, "--lang needs fi or en"},
      {{"--lang", "sv"}, "--lang takes fi or en, not \"sv\""},
      {{"--lang=EN"}, "--lang takes fi or en, not \"EN\""},
      {{"--lang", "en", "--replay", "b.demo"},
       "--lang en and --record or --replay exclude each other: demos play on the Finnish machine"},
  };
  for (const auto& [words, says] : cases) {
    Options o;
    // Neither the default 0 nor a number used in the cases, so a change to it would be seen. Even
    // a refused --scale 17 must leave it at 5.
    o.scale = 5;
    std::string error;
    EXPECT_FALSE(pc::parse_options(words, o, error)) << says;
    EXPECT_EQ(error, says);
    EXPECT_EQ(o.scale, 5) << "refused options leave the old ones: " << says;
  }
}

// The options are written out by hand here and not taken from the table, so one that disappeared
// from the table and the documents together would still be missed.
TEST(Options, HelpAndManualNameEveryOption) {
  std::ifstream in(std::string(std::getenv("KARMU_SOURCE_DIR")) + "/packaging/karmu.6");
  const std::string manual((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(manual.empty());
  const std::string help = pc::options_help();
  for (const char* option : {"--help", "--version", "--fullscreen", "--scale", "--mute", "--dir", "--data", "--record",
                             "--replay"}) {
    // The spaces on both sides make it a whole name at an entry's start: a longer option that
    // begins the same does not count.
    EXPECT_NE(help.find(std::string("  ") + option + " "), std::string::npos) << option;
    // An entry of the manual's list of options; in roff the dashes are escaped.
    std::string roff;
    for (char c : std::string(option)) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    // An option alone is set with .B and ends the line; one with a value is set with .BI and goes
    // on with the quoted value. Either form will do.
    const bool listed = manual.find("\n.TP\n.B " + roff + "\n") != std::string::npos ||
                        manual.find("\n.TP\n.BI " + roff + " \"") != std::string::npos;
    EXPECT_TRUE(listed) << option;
    Options o;
    std::string error;
    // The same two words suit both kinds of option: "1" is the value of --scale, --dir or
    // --record, and after --mute it is a word for the game. An option that refuses "1" as a value,
    // such as --lang, could not join this list as it is.
    EXPECT_TRUE(pc::parse_options({option, "1"}, o, error)) << option << ": " << error;
  }
  for (const char* sw : {"/?", "/M", "/G"}) EXPECT_NE(manual.find(sw), std::string::npos) << sw;
  EXPECT_EQ(pc::version_text(), "karmu " KARMU_VERSION "\n");
}

// Over the settings file's options: the command line's replace them, the rest stay; the file's
// language is left out of a demo, which plays on the Finnish machine.
TEST(Options, TheCommandLineGoesOverTheSettings) {
  Options base;
  base.scale = 2;
  base.volume = 40;
  base.lang = "en";
  base.mute = true;
  // The words for the game are not inherited from the base: the first parse below must give "/G"
  // alone.
  base.programArgs = {"from before"};
  Options o;
  std::string error;
  // Volume 0 must replace the 40 of the base, so zero counts as a given value and not as one left
  // out.
  ASSERT_TRUE(pc::parse_options({"--volume", "0", "/G"}, base, o, error)) << error;
  EXPECT_EQ(o.scale, 2);
  EXPECT_EQ(o.volume, 0);
  EXPECT_EQ(o.lang, "en");
  EXPECT_TRUE(o.mute);
  EXPECT_EQ(o.programArgs, Words{"/G"});
  // The same `o` is used again, but the result starts from `base`. The language "en" that came
  // from the base is dropped without an error, while the scale of 2 stays.
  ASSERT_TRUE(pc::parse_options({"--record", "a.demo"}, base, o, error)) << error;
  EXPECT_EQ(o.lang, "");
  EXPECT_EQ(o.scale, 2);
  // The same language given on the command line beside a demo is refused: here the player asked
  // for both, and neither may be dropped in silence.
  EXPECT_FALSE(pc::parse_options({"--replay", "a.demo", "--lang", "en"}, base, o, error));
  EXPECT_EQ(error, "--lang en and --record or --replay exclude each other: demos play on the Finnish machine");
  // The first two lie just outside the range of 0 to 100, and the third is within it but is not
  // whole.
  for (const char* bad : {"--volume=-1", "--volume=101", "--volume=1.5"}) {
    EXPECT_FALSE(pc::parse_options({bad}, base, o, error)) << bad;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with these words. The rest, which names the bad value, is not compared.
    EXPECT_EQ(error.rfind("--volume takes a whole number from 0 to 100, not ", 0), 0u) << error;
  }
}

TEST(Options, ADemoKeepsTheWindowOptionsAsWordsItReadsBack) {
  Options o;
  std::string error;
  ASSERT_TRUE(pc::parse_options({"--mute", "--scale", "4", "--dir", "x", "--fullscreen", "/G"}, o, error));
  // The words come in a fixed order, not in the order they were given, and a value is joined with
  // "=". The folder and "/G" are left out, as they are not window options.
  const Words words = pc::window_option_words(o);
  EXPECT_EQ(words, (Words{"--fullscreen", "--scale=4", "--mute"}));
  Options back;
  // Reading the words back and writing them again must give the same list, so no window option is
  // lost or changed on the way.
  ASSERT_TRUE(pc::parse_options(words, back, error));
  EXPECT_EQ(pc::window_option_words(back), words);
  // Options at their defaults give no words at all.
  EXPECT_TRUE(pc::window_option_words(Options{}).empty());
}

}  // namespace
