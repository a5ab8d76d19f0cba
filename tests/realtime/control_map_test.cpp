// The control map: the nearest control to a press beside the controls, the keys and pad buttons
// of every control, and the keys as the README and the manual list them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "platform/pc_numbers.h"
#include "platform/port/panel_controls.h"
#include "platform/realtime/control_map.h"

namespace {

using pc::ControlName;

std::string source_file(const std::string& name) {
  const char* dir = std::getenv("KARMU_SOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text from `from` to the next `to` after it.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
  const size_t a = text.find(from);
  if (a == std::string::npos) return "";
  const size_t b = text.find(to, a + from.size());
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

TEST(ControlMap, EveryControlHasAKeyAndTheGamesRectangles) {
  const pc::ControlMap map = pc::panel_controls();
  std::set<ControlName> keyed;
  for (const pc::ControlKey& k : pc::control_keys()) keyed.insert(k.control);
  for (int i = 0; i < pc::CONTROL_COUNT; ++i) {
    const auto name = static_cast<ControlName>(i);
    EXPECT_TRUE(keyed.count(name)) << i;
    ASSERT_NE(map.find(name), nullptr) << i;
  }
  // The game's own rectangles: the spin button and the 5 mk slot.
  EXPECT_EQ(map.at(269, 177), map.find(ControlName::SPIN));
  EXPECT_EQ(map.at(268, 177), nullptr);
  EXPECT_EQ(map.at(237, 37), map.find(ControlName::COIN_5));
  EXPECT_EQ(map.at(238, 37), nullptr);
  // The pad reaches everything but the lines and the quit button; A is the click.
  for (ControlName c : {ControlName::SPIN, ControlName::COLLECT, ControlName::COIN_5, ControlName::COIN_1,
                        ControlName::HELP, ControlName::PAY_TABLE}) {
    bool found = false;
    for (uint32_t bit = 1; bit <= pc::PAD_RIGHT; bit <<= 1) found = found || pc::control_of_pad_button(bit) == c;
    EXPECT_TRUE(found) << static_cast<int>(c);
  }
  EXPECT_FALSE(pc::control_of_pad_button(pc::PAD_CLICK));
  EXPECT_FALSE(pc::control_of_key(pc::SC_ESC));
}

TEST(ControlMap, APressBesideTheControlsFindsTheNearestWithinTheMargin) {
  const pc::ControlMap map = pc::panel_controls();
  struct Case {
    int x, y, margin;
    const pc::ControlArea* want;
  };
  const Case cases[] = {
      {230, 20, 2, map.find(ControlName::COIN_5)},   // two left of the 5 mk slot
      {229, 20, 2, nullptr},                         // three
      {226, 20, 6, map.find(ControlName::COIN_5)},   // six, on touch
      {225, 20, 6, nullptr},
      {52, 180, 6, map.find(ControlName::LINE_1)},   // between lines 1 and 2: 48..57, nearer line 1
      {54, 180, 6, map.find(ControlName::LINE_2)},   // nearer line 2
      {250, 30, 2, map.find(ControlName::QUIT)},     // under the quit button, two rows
      {234, 25, 6, nullptr},                         // on the slot: no finding needed
      {160, 100, 6, nullptr},                        // the reels: nothing near
  };
  for (const Case& c : cases) EXPECT_EQ(map.nearest(c.x, c.y, c.margin), c.want) << c.x << "," << c.y;
}

TEST(ControlMap, TheReadmeAndTheManualListEveryControlKey) {
  const std::map<uint16_t, std::string> names = {
      {pc::SC_1, "1"}, {pc::SC_2, "2"}, {pc::SC_3, "3"}, {pc::SC_4, "4"}, {pc::SC_5, "5"},
      {pc::SC_SPACE, "Space"}, {pc::SC_ENTER, "Enter"}, {pc::SC_KP_ENTER, "Enter"}, {pc::SC_C, "C"},
      {pc::SC_Q, "Q"}, {pc::SC_W, "W"}, {pc::SC_H, "H"}, {pc::SC_P, "P"}, {pc::SC_X, "X"},
  };
  const std::string readme = section(source_file("README.md"), "| control key | control |", "\n\n");
  const std::string manual = section(source_file("packaging/karmu.6"), ".SH KEYS", ".SH ");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manual.empty());
  for (const pc::ControlKey& k : pc::control_keys()) {
    ASSERT_TRUE(names.count(k.scanCode)) << k.scanCode;
    const std::string& name = names.at(k.scanCode);
    bool inReadme = false, inManual = false;
    for (size_t at = 0; (at = readme.find("\n| ", at)) != std::string::npos; ++at) {
      const std::string keys = readme.substr(at + 3, readme.find(" |", at + 3) - at - 3);
      inReadme = inReadme || (", " + keys + ",").find(" " + name + ",") != std::string::npos;
    }
    for (size_t at = 0; (at = manual.find("\n.B ", at)) != std::string::npos; ++at) {
      const std::string keys = manual.substr(at + 4, manual.find('\n', at + 4) - at - 4);
      inManual = inManual || (", " + keys + ",").find(" " + name + ",") != std::string::npos;
    }
    EXPECT_TRUE(inReadme) << name;
    EXPECT_TRUE(inManual) << name;
  }
}

}  // namespace
