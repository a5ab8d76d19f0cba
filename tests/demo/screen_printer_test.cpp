// The screen's fingerprint worked out again from the first change only is always the fingerprint
// of the whole frame buffer and DAC, whatever changed since the last look.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/demo/demo.h"
#include "platform/pc/vga.h"

namespace {

struct Change {
  std::string what;
  std::function<void(pc::Vga&)> make;
};

void set_dac_entry(pc::Vga& vga, uint8_t index, uint8_t level) {
  vga.port_out(pc::PORT_DAC_WRITE_INDEX, index);
  for (int c = 0; c < 3; ++c) vga.port_out(pc::PORT_DAC_DATA, level);
}

TEST(ScreenPrinter, GivesTheWholeScreensFingerprintAfterEveryKindOfChange) {
  const std::vector<Change> changes = {
      {"nothing", [](pc::Vga&) {}},
      {"the first pixel", [](pc::Vga& v) { v.memory()[0] ^= 0x5A; }},
      {"the last pixel", [](pc::Vga& v) { v.memory()[pc::SCREEN_BYTES - 1] += 7; }},
      {"the last byte of a chunk", [](pc::Vga& v) { v.memory()[1023] = 200; }},
      {"the first byte of a chunk", [](pc::Vga& v) { v.memory()[1024] = 201; }},
      {"a pixel changed back", [](pc::Vga& v) { v.memory()[1024] = 0; }},
      {"two far apart pixels", [](pc::Vga& v) { v.memory()[300] = 1, v.memory()[60000] = 2; }},
      {"bytes past the screen only", [](pc::Vga& v) { v.memory()[pc::SCREEN_BYTES + 10] = 9; }},
      {"a DAC entry", [](pc::Vga& v) { set_dac_entry(v, 250, 33); }},
      {"the DAC set back", [](pc::Vga& v) { set_dac_entry(v, 250, 0); }},
      {"a whole row", [](pc::Vga& v) { std::fill_n(v.memory() + 320 * 100, 320, 77); }},
      {"a mode set", [](pc::Vga& v) {
         pc::Regs in, out;
         in.ax = 0x0013;
         v.call(in, out, nullptr);
       }},
  };
  pc::Vga vga;
  pc::ScreenPrinter printer;
  EXPECT_EQ(printer.print(vga), pc::screen_print(vga)) << "the first look";
  uint64_t last = printer.print(vga);
  for (const Change& c : changes) {
    c.make(vga);
    const uint64_t whole = pc::screen_print(vga);
    EXPECT_EQ(printer.print(vga), whole) << c.what;
    EXPECT_EQ(printer.print(vga), whole) << c.what << ", looked at twice";
    if (c.what == "nothing" || c.what == "bytes past the screen only") {
      EXPECT_EQ(whole, last) << c.what;
    }
    last = whole;
  }
}

}  // namespace
