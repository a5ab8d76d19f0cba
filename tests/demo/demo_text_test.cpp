// The demo as text: everything written is read back, and a file that is not a good demo of this
// version is refused with its reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/demo/demo.h"

namespace {

using pc::Demo;
using pc::DemoInput;

Demo every_kind_of_item() {
  Demo d;
  d.program = pc::program_version();
  d.startTime = -5;
  d.callCost = 2;
  d.options = {"--scale=3", "--mute"};
  // The texts hardest to keep on one line: a space, nothing at all, and a percent sign beside a
  // byte outside ASCII.
  d.args = {"/G", "two words", "", "100%\xff"};
  d.data = {{"KARMU_A.PCX", true, 17095, 0x8024ee578c85ecd4ull}, {"karmu.wav", false, 0, 0}};
  // The length is given because the content holds a NUL byte, where a plain literal would end.
  d.files = {{"karmu.til", true, std::string("120\r\n95\r\n\0\x7f%", 11)}, {"OTHER.TIL", false, ""}};
  // The inputs share the same rand and screen, so a test that edits those words must match some
  // neighbouring text to hit one particular input.
  auto in = [](DemoInput::Kind kind, pc::Clocks t, bool atCall, uint16_t key) {
    DemoInput i;
    i.kind = kind, i.time = t, i.atCall = atCall, i.key = key, i.rand = 0x1b599eb5u, i.screen = 0x6c5710e88f1db178ull;
    return i;
  };
  // Has the same time as the press after it: equal times are in order, and only an earlier one is
  // refused.
  DemoInput mouse = in(DemoInput::MOUSE, 9608960, true, 0);
  mouse.x = 639, mouse.y = -3, mouse.buttons = 3;
  d.inputs = {mouse, in(DemoInput::PRESS, 9608960, false, 0x01), in(DemoInput::RELEASE, 9700000, true, 0xE01C),
              in(DemoInput::SCANCODE, 9700001, false, 0x9C), in(DemoInput::CLOSE, 9800000, true, 0)};
  // Later than the last input, the close at 9800000; an end before that is refused.
  d.end.time = 9900000;
  d.end.status = -1000;
  d.end.rand = 0xb97698e3u;
  d.end.screen = 0x68b0d6ca4fff466eull;
  d.end.console = 0xda32eb6eb1dea1ffull;
  d.end.figures = {"reels 18 11 17", "money 15 23"};
  d.end.files = {{"karmu.til", true, "15\r\n23\r\n"}};
  return d;
}

// The same text with its checksum line made anew, as if written so.
std::string signed_anew(const std::string& text) {
  // Searches from the back, so that the checksum line is found even if the same letters occur
  // earlier in the text.
  const size_t sum = text.rfind("sum ");
  std::string body = text.substr(0, sum);
  size_t lines = 0;
  // Counts the lines above the checksum line, not that line itself.
  for (char c : body) lines += c == '\n';
  char line[64];
  std::snprintf(line, sizeof line, "sum %zu %016llx\n", lines, static_cast<unsigned long long>(pc::fnv1a(body.data(), body.size())));
  return body + line;
}

// Changes the first occurrence only, so `from` must be long enough to single out its place. If it
// is not found, the test fails but goes on with the text unchanged; a fatal ASSERT cannot be used
// in a function that returns a value.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(DemoText, EveryItemReadsBackAsWritten) {
  const Demo d = every_kind_of_item();
  const std::string text = pc::format_demo(d);
  Demo back;
  ASSERT_EQ(pc::parse_demo(text, pc::program_version(), back), "") << text;
  // Writing the read demo again compares whatever the text holds, including fields not checked one
  // by one below.
  EXPECT_EQ(pc::format_demo(back), text);
  EXPECT_EQ(back.startTime, -5);
  EXPECT_EQ(back.args, d.args);
  EXPECT_EQ(back.options, d.options);
  ASSERT_EQ(back.files.size(), 2u);
  EXPECT_EQ(back.files[0].content, d.files[0].content);
  EXPECT_FALSE(back.files[1].present);
  EXPECT_FALSE(back.data[1].present);
  EXPECT_EQ(back.data[0].print, d.data[0].print);
  ASSERT_EQ(back.inputs.size(), 5u);
  EXPECT_EQ(back.inputs[0].y, -3);
  EXPECT_EQ(back.inputs[0].buttons, 3);
  EXPECT_TRUE(back.inputs[0].atCall);
  EXPECT_FALSE(back.inputs[1].atCall);
  EXPECT_EQ(back.inputs[2].key, 0xE01C);
  EXPECT_EQ(back.inputs[3].key, 0x9C);
  EXPECT_EQ(back.inputs[4].kind, DemoInput::CLOSE);
  EXPECT_EQ(back.inputs[4].rand, 0x1b599eb5u);
  EXPECT_EQ(back.end.status, -1000);
  EXPECT_EQ(back.end.figures, d.end.figures);
  EXPECT_EQ(back.end.console, d.end.console);
  // Bytes outside printable ASCII never reach the text as they are: one item a line.
  for (char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << static_cast<int>(c);
  // An argument runs to the end of its line, so its spaces need no escape.
  EXPECT_NE(text.find("\narg two words\n"), std::string::npos);
  // The percent sign is itself escaped, as %25, so that it cannot be taken for the start of an
  // escape; the byte 0xFF becomes %FF.
  EXPECT_NE(text.find("\narg 100%25%FF\n"), std::string::npos);
}

TEST(DemoText, RefusesWhatIsNotAGoodDemoOfThisVersion) {
  const std::string good = pc::format_demo(every_kind_of_item());
  const std::string current = "karmu-demo 3\n";
  // Stops here if the first line differs, since the version cases below replace exactly that line.
  ASSERT_EQ(good.rfind(current, 0), 0u) << "demos are written in version 3";
  struct Case {
    const char* what;
    // Called in the loop, so each text is made, and a failed replacement reported, when its case
    // is reached.
    std::function<std::string()> text;
    const char* reason;  // the start of the reason given
  };
  // Cases without signed_anew must be caught by the first line, the line ends or the checksum
  // line. The others get a matching checksum, so that the parser gets as far as the altered item:
  // with "press 9608959" after a mouse input at 9608960, only the order of times is left to
  // refuse. The short input's pattern runs on into "release" because the other inputs carry the
  // same two last words.
  const Case cases[] = {
      {"empty", [] { return std::string(); }, "not a Karmu demo"},
      {"another file", [] { return std::string("P6\n320 200\n255\n"); }, "not a Karmu demo"},
      {"no version", [&] { return replaced(good, current, "karmu-demo x\n"); }, "not a Karmu demo"},
      {"a later version", [&] { return replaced(good, current, "karmu-demo 4\n"); },
       "a demo of format version 4; this karmu plays versions 1 to 3"},
      {"an earlier version", [&] { return replaced(good, current, "karmu-demo 0\n"); },
       "a demo of format version 0; this karmu plays versions 1 to 3"},
      {"cut short", [&] { return good.substr(0, good.size() / 2); }, "truncated"},
      {"cut in its checksum", [&] { return good.substr(0, good.size() - 5); }, "truncated"},
      {"no last line end", [&] { return good.substr(0, good.size() - 1); }, "truncated"},
      {"a byte changed", [&] { return replaced(good, "reels 18", "reels 19"); }, "damaged (its checksum does not match"},
      {"a line taken out", [&] { return replaced(good, "figure money 15 23\n", ""); }, "damaged (its checksum line counts"},
      {"lines ending CR LF", [&] { return replaced(good, "\nprogram", "\r\nprogram"); }, "damaged (its lines end in CR LF"},
      {"an unreadable checksum", [&] { return replaced(good, "sum ", "sum x"); }, "damaged (its checksum line cannot be read)"},
      {"another program version", [&] { return signed_anew(replaced(good, "program 1.0", "program 0.9")); },
       "recorded by karmu 0.9; this is karmu 1.0"},
      {"a bad number", [&] { return signed_anew(replaced(good, "start-time -5", "start-time 5x")); },
       "damaged (line 3: \"5x\" is not a number)"},
      {"a plus sign", [&] { return signed_anew(replaced(good, "call-cost 2", "call-cost +2")); }, "damaged (line 4"},
      {"no generator", [&] { return signed_anew(replaced(good, "random program", "random ideal")); },
       "damaged (line 5: \"ideal\" is no random generator)"},
      {"a step neither c nor w", [&] { return signed_anew(replaced(good, "mouse 9608960 c", "mouse 9608960 x")); },
       "damaged (line 16: \"x\" is neither c nor w)"},
      {"inputs out of order", [&] { return signed_anew(replaced(good, "press 9608960", "press 9608959")); },
       "damaged (line 17: an input earlier than the one before it)"},
      {"an unknown item", [&] { return signed_anew(replaced(good, "close ", "wheel ")); },
       "damaged (line 20: \"wheel\" where an input or the end should be)"},
      {"a short input", [&] { return signed_anew(replaced(good, " 1b599eb5 6c5710e88f1db178\nrelease", "\nrelease")); },
       "damaged (line 17: too few words)"},
      {"a long input", [&] { return signed_anew(replaced(good, "scancode 9700001 w 9c", "scancode 9700001 w 9c 9c")); },
       "damaged (line 19: too many words)"},
      {"a key too wide", [&] { return signed_anew(replaced(good, "e01c", "1e01c")); }, "damaged (line 18: \"1e01c\" is not up to 4 hex digits)"},
      {"a bad escape", [&] { return signed_anew(replaced(good, "100%25%FF", "100%2")); }, "damaged (line 11: a text with a bad escape)"},
      {"a path for a file name", [&] { return signed_anew(replaced(good, "start-file karmu.til", "start-file ../karmu.til")); },
       "damaged (line 14: \"../karmu.til\" is not a DOS file name)"},
      {"an end before the last input", [&] { return signed_anew(replaced(good, "end 9900000", "end 9799999")); },
       "damaged (line 21: an end before the last input)"},
      {"something after the end", [&] { return signed_anew(replaced(good, "sum ", "arg late\nsum ")); },
       "damaged (line 25: \"arg\" where the demo should end)"},
      {"a missing file with a fingerprint", [&] { return signed_anew(replaced(good, "karmu.wav - -", "karmu.wav - 1")); },
       "damaged (line 13: a missing file with a fingerprint)"},
  };
  for (const Case& c : cases) {
    Demo d;
    // A value that is not the default, so that the check below shows parse_demo clearing what the
    // caller passed in.
    d.startTime = 77;
    const std::string reason = pc::parse_demo(c.text(), pc::program_version(), d);
    // Tests for a prefix. A demo wrongly accepted gives an empty reason, which fails here too.
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.what << ": " << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << c.what;
    EXPECT_TRUE(d.inputs.empty() && d.startTime == 0) << c.what << ": a refused demo leaves nothing behind";
  }
}

TEST(DemoText, DosFileNames) {
  // Up to eight characters, then optionally a dot and up to three more; lower case is accepted.
  for (const char* good : {"karmu.til", "KARMU_A.PCX", "A", "ABCDEFGH.XYZ", "a-b.c"}) {
    EXPECT_TRUE(pc::dos_file_name(good)) << good;
  }
  // Nine characters before the dot or four after it are one too many. Separators and the dot names
  // are refused as well, so a name in a demo cannot lead out of the replay's folder.
  for (const char* bad : {"", ".", "..", "../a", "a/b", "ABCDEFGHI", "A.BCDE", "A.", ".TIL", "a b", "a.b.c", "\xe4.til"}) {
    EXPECT_FALSE(pc::dos_file_name(bad)) << bad;
  }
}

}  // namespace
