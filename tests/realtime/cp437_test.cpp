// Code page 437 console text as UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/realtime/cp437.h"

namespace {

TEST(Cp437, BytesBecomeUtf8) {
  struct Case {
    // A std::string rather than a C string, so a case can carry a zero byte inside its input; that
    // byte gives no output.
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Karmu 1.0\n", "Karmu 1.0\n"},
      {"T\x84m\x84", "T\xC3\xA4m\xC3\xA4"},                // ä
      {"\x94\x99\x8E\x81", "\xC3\xB6\xC3\x96\xC3\x84\xC3\xBC"},  // ö Ö Ä ü
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // box corners and line
      {"\x01\x7F\xE4\xFF", "\xE2\x98\xBA\xE2\x8C\x82\xCE\xA3\xC2\xA0"},
      {"a\r\n\tb\x07\x08", "a\r\n\tb\x07\x08"},             // the console's controls stay controls
      {std::string("x\0y", 3), "xy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::cp437_to_utf8(c.in.data(), c.in.size()), c.out) << c.in;
  }
}

TEST(Cp437, EveryByteGivesOneWellFormedCharacter) {
  // Starts at 1 because a zero byte yields no text and would fail the check for an empty result.
  for (int b = 1; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const std::string s = pc::cp437_to_utf8(&byte, 1);
    ASSERT_FALSE(s.empty()) << b;
    const auto lead = static_cast<uint8_t>(s[0]);
    // The lead byte tells the length: 0x84 becomes C3 A4, two bytes, and 0xC9 becomes E2 95 94,
    // three.
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    EXPECT_EQ(s.size(), len) << b;
    for (size_t i = 1; i < s.size(); ++i) EXPECT_EQ(static_cast<uint8_t>(s[i]) & 0xC0, 0x80) << b;
    // 0x7F is left out, since it becomes the three bytes E2 8C 82.
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(s, std::string(1, byte));
    }
  }
}

}  // namespace
