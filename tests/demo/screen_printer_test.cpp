// The screen's fingerprint worked out again from what changed only is always the fingerprint of
// the whole frame buffer and DAC, whatever changed since the last look, in every format version's
// hash; the hashes are the ones described and miss no changed byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/demo/demo.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/vga.h"

namespace {

// Checks that a printer which keeps state between looks returns the same 64-bit value as a hash of
// the whole screen. Two tests drive one VGA through a table of named changes and, after each,
// compare the printer's answer with `screen_print` worked out from scratch; the second adds a
// mouse driver drawing on the same frame. The next three rebuild the hashes by hand, from words to
// lanes to blocks, so that `screen_print` is itself checked. The last flips single bytes and
// expects a different print, then the old one once the byte is back.
struct Change {
  std::string what;
  std::function<void(pc::Vga&)> make;
};

// Sets red, green and blue to one level. The index is written once because the DAC steps through
// the three components by itself, one for each data write.
void set_dac_entry(pc::Vga& vga, uint8_t index, uint8_t level) {
  vga.port_out(pc::PORT_DAC_WRITE_INDEX, index);
  for (int c = 0; c < 3; ++c) vga.port_out(pc::PORT_DAC_DATA, level);
}

TEST(ScreenPrinter, GivesTheWholeScreensFingerprintAfterEveryKindOfChange) {
  // The changes pile up on one screen, so their order matters: "a pixel changed back" undoes the
  // 201 written just before it, and "the DAC set back" needs entry 250 raised first.
  const std::vector<Change> changes = {
      {"nothing", [](pc::Vga&) {}},
      {"the first pixel", [](pc::Vga& v) { v.memory()[0] ^= 0x5A; }},
      {"the last pixel", [](pc::Vga& v) { v.memory()[pc::SCREEN_BYTES - 1] += 7; }},
      {"the last byte of a chunk", [](pc::Vga& v) { v.memory()[1023] = 200; }},
      {"the first byte of a chunk", [](pc::Vga& v) { v.memory()[1024] = 201; }},
      {"a pixel changed back", [](pc::Vga& v) { v.memory()[1024] = 0; }},
      {"two far apart pixels", [](pc::Vga& v) { v.memory()[300] = 1, v.memory()[60000] = 2; }},
      {"either side of the last, short block's start", [](pc::Vga& v) { v.memory()[62 * 1024 - 1] = 3, v.memory()[62 * 1024] = 4; }},
      {"every block", [](pc::Vga& v) {
         for (size_t i = 0; i < pc::SCREEN_BYTES; i += 1000) v.memory()[i] = static_cast<uint8_t>(i / 1000);
       }},
      {"bytes past the screen only", [](pc::Vga& v) { v.memory()[pc::SCREEN_BYTES + 10] = 9; }},
      {"a DAC entry", [](pc::Vga& v) { set_dac_entry(v, 250, 33); }},
      {"the DAC set back", [](pc::Vga& v) { set_dac_entry(v, 250, 0); }},
      {"a whole row", [](pc::Vga& v) { std::fill_n(v.memory() + 320 * 100, 320, 77); }},
      {"a mode set", [](pc::Vga& v) {
         // AH 0 with AL 13h is the video BIOS's mode set, here to 320x200 in 256 colours.
         pc::Regs in, out;
         in.ax = 0x0013;
         v.call(in, out, nullptr);
       }},
  };
  for (int format : {1, 2, 3}) {
    pc::Vga vga;
    pc::ScreenPrinter printer(format);
    EXPECT_EQ(printer.print(vga), pc::screen_print(vga, format)) << "the first look, version " << format;
    // Baseline for the two cases that must leave the print as it was; the loop moves it on after
    // each change.
    uint64_t last = printer.print(vga);
    for (const Change& c : changes) {
      c.make(vga);
      const uint64_t whole = pc::screen_print(vga, format);
      EXPECT_EQ(printer.print(vga), whole) << c.what << ", version " << format;
      // With nothing touched since the last look, the answer must come out of the printer's kept
      // state unharmed.
      EXPECT_EQ(printer.print(vga), whole) << c.what << ", looked at twice, version " << format;
      // Guards the reference hash too: comparing printer and `screen_print` alone would not show
      // that both took in bytes past 64000.
      if (c.what == "nothing" || c.what == "bytes past the screen only") {
        EXPECT_EQ(whole, last) << c.what << ", version " << format;
      }
      last = whole;
    }
  }
}

// The printer takes again only what the VGA's counts say may have changed: the rows named by the
// mouse driver or the program, everything after a hand-out or while a pointer handed out with the
// frame open may be written. Whatever the program and the driver did, the print is the whole
// screen's.
TEST(ScreenPrinter, LookingOnlyWhereTheFrameMayHaveChangedMissesNothing) {
  struct Step {
    std::string what;
    // `kept` is a reference so that a pointer handed out in one step can be written through in a
    // later one, with no new call to the VGA in between.
    std::function<void(pc::Vga&, pc::MouseDriver&, uint8_t*& kept)> make;
  };
  auto mouse_call = [](pc::MouseDriver& mouse, uint16_t fn) {
    pc::Regs in{}, out{};
    in.ax = fn;
    mouse.call(in, out, nullptr);
  };
  // Mouse x runs over 0..639 for 320 pixels, so 300 to 302 is one pixel, 150 to 151, and (639,
  // 199) is the bottom right pixel, where most of the pointer is cut off.
  auto move = [](pc::MouseDriver& mouse, int x, int y) {
    mouse.report(x, y, 0);
    mouse.hardware_interrupt();
  };
  // Order matters here as well: `kept` is null until "a hand-out written" sets it, and the steps
  // named as hidden rely on the hide before them.
  const std::vector<Step> steps = {
      {"the pointer shown", [&](pc::Vga&, pc::MouseDriver& mouse, uint8_t*&) { mouse_call(mouse, pc::MOUSE_SHOW); }},
      {"the pointer moved", [&](pc::Vga&, pc::MouseDriver& mouse, uint8_t*&) { move(mouse, 300, 40); }},
      {"the pointer moved a pixel", [&](pc::Vga&, pc::MouseDriver& mouse, uint8_t*&) { move(mouse, 302, 40); }},
      {"the pointer cut at the corner", [&](pc::Vga&, pc::MouseDriver& mouse, uint8_t*&) { move(mouse, 639, 199); }},
      {"the pointer moved twice", [&](pc::Vga&, pc::MouseDriver& mouse, uint8_t*&) {
         // Both moves fall between two looks, so the rows of the place in between and of the place
         // left must be accounted for, not just the last position.
         move(mouse, 10, 190);
         move(mouse, 500, 0);
       }},
      {"a hand-out written", [](pc::Vga& vga, pc::MouseDriver&, uint8_t*& kept) {
         kept = vga.memory();
         kept[50000] = 99;
       }},
      {"rows named and written",
       [](pc::Vga& vga, pc::MouseDriver&, uint8_t*&) { vga.rows_to_write(20, 3)[21 * 320] = 5; }},
      {"rows named, the rows past the screen written", [](pc::Vga& vga, pc::MouseDriver&, uint8_t*&) {
         // Rows 199 to 204 are named but only 199 is on the screen; offset 64100 is row 200,
         // column 100. Offsets count from the start of the frame, not from the first row named.
         vga.rows_to_write(199, 6)[64100] = 6;
       }},
      {"no rows named, nothing written", [](pc::Vga& vga, pc::MouseDriver&, uint8_t*&) { vga.rows_to_write(0, 0); }},
      {"a bad range named", [](pc::Vga& vga, pc::MouseDriver&, uint8_t*&) { vga.rows_to_write(-3, 5)[63000] = 8; }},
      {"the pointer hidden", [&](pc::Vga&, pc::MouseDriver& mouse, uint8_t*&) { mouse_call(mouse, pc::MOUSE_HIDE); }},
      {"rows named while hidden",
       [](pc::Vga& vga, pc::MouseDriver&, uint8_t*&) { vga.rows_to_write(150, 8)[151 * 320] = 9; }},
      {"a hand-out while hidden", [](pc::Vga& vga, pc::MouseDriver&, uint8_t*& kept) {
         kept = vga.memory();
         kept[7] = 12;
       }},
      {"a kept pointer written while hidden", [](pc::Vga&, pc::MouseDriver&, uint8_t*& kept) { kept[63999] = 13; }},
      {"kept, written, then shown", [&](pc::Vga&, pc::MouseDriver& mouse, uint8_t*& kept) {
         // Written through the old pointer, without a fresh hand-out to announce it.
         kept[40000] = 15;
         mouse_call(mouse, pc::MOUSE_SHOW);
       }},
      {"written while hidden, then shown", [&](pc::Vga& vga, pc::MouseDriver& mouse, uint8_t*& kept) {
         // Hide, hand-out, write and show all happen before the next look; the second show finds
         // the pointer already shown.
         mouse_call(mouse, pc::MOUSE_HIDE);
         kept = vga.memory();
         kept[30000] = 14;
         mouse_call(mouse, pc::MOUSE_SHOW);
         mouse_call(mouse, pc::MOUSE_SHOW);
       }},
      {"a DAC entry", [](pc::Vga& vga, pc::MouseDriver&, uint8_t*&) { set_dac_entry(vga, 3, 40); }},
      {"a mode set", [](pc::Vga& vga, pc::MouseDriver& mouse, uint8_t*&) {
         pc::Regs in, out;
         in.ax = pc::MODE_13H;
         vga.call(in, out, nullptr);
         mouse.mode_changed();
       }},
      {"the palette read into the frame", [](pc::Vga& vga, pc::MouseDriver&, uint8_t*& kept) {
         // Here the video call does the writing: 16 entries of 3 bytes land at offsets 2000 to
         // 2047 through a pointer taken before the mode set.
         pc::Regs in, out;
         in.ax = pc::VIDEO_GET_DAC_BLOCK;
         in.bx = 0;
         in.cx = 16;
         vga.call(in, out, kept + 2000);
       }},
  };
  for (int format : {1, 2, 3}) {
    pc::Vga vga;
    pc::MouseDriver mouse(vga);
    mouse_call(mouse, pc::MOUSE_RESET);
    // A pixel differs from the one below it by 65 (320 * 13 + 1, modulo 256), so background put
    // back in the wrong row would change the print.
    for (size_t i = 0; i < pc::SCREEN_BYTES; ++i) vga.memory()[i] = static_cast<uint8_t>(i * 13 + i / 320);
    pc::ScreenPrinter printer(format);
    uint8_t* kept = nullptr;
    EXPECT_EQ(printer.print(vga), pc::screen_print(vga, format)) << "the first look, version " << format;
    for (const Step& step : steps) {
      step.make(vga, mouse, kept);
      EXPECT_EQ(printer.print(vga), pc::screen_print(vga, format)) << step.what << ", version " << format;
    }
  }
}

// Version 2's hash as the demo format's description gives it: FNV-1a's basis and prime, one
// 64-bit little-endian word at a time.
TEST(ScreenPrint, TheWordHashIsFnv1aOverLittleEndianWords) {
  // The second word has its top bit set and differs at its two ends, so a wrong byte order or a
  // sign extension gives another hash.
  const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0xF0, 0, 0, 0, 0, 0, 0, 0x80};
  uint64_t h = 0xcbf29ce484222325ull;
  h = (h ^ 0x0807060504030201ull) * 0x100000001b3ull;
  h = (h ^ 0x80000000000000F0ull) * 0x100000001b3ull;
  EXPECT_EQ(pc::fnv1a_words(bytes, sizeof bytes), h);
  EXPECT_EQ(pc::fnv1a_words(bytes, 0), pc::FNV_BASIS);
  // The frame buffer's words, then the DAC's.
  pc::Vga vga;
  vga.memory()[0] = 1;
  vga.memory()[pc::SCREEN_BYTES - 1] = 2;
  // The frame's hash is the starting value for the DAC's, which equals one run over 8000 frame
  // words and then 96 DAC words.
  const uint64_t frame = pc::fnv1a_words(vga.memory(), pc::SCREEN_BYTES);
  EXPECT_EQ(pc::screen_print(vga, 2), pc::fnv1a_words(vga.dac().data(), vga.dac().size(), frame));
  EXPECT_EQ(pc::screen_print(vga, 1), pc::fnv1a(vga.dac().data(), vga.dac().size(),
                                                pc::fnv1a(vga.memory(), pc::SCREEN_BYTES)));
}

// The four-lane hash as the demo format's description gives it.
TEST(ScreenPrint, TheLaneHashIsTheWordHashOfFourInterleavedWordHashes) {
  uint8_t bytes[64];
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 5);
  uint64_t h = 0xcbf29ce484222325ull;
  // Lane 1, for example, takes bytes 8 to 15 and 40 to 47. Each lane starts from the basis, and
  // the four results are then hashed as words in lane order.
  for (size_t lane = 0; lane < 4; ++lane) {
    uint8_t words[16];
    std::copy_n(bytes + 8 * lane, 8, words);
    std::copy_n(bytes + 32 + 8 * lane, 8, words + 8);
    h = (h ^ pc::fnv1a_words(words, sizeof words)) * 0x100000001b3ull;
  }
  EXPECT_EQ(pc::fnv1a_lanes(bytes, sizeof bytes), h);
  bytes[63] ^= 1;
  EXPECT_NE(pc::fnv1a_lanes(bytes, sizeof bytes), h);
}

// Version 3 as the demo format's description gives it: each block of 1024 bytes (the last of
// 512) hashed by itself with the four-lane hash, then the 63 blocks' hashes as words, then the
// DAC's words.
TEST(ScreenPrint, TheBlockHashIsTheWordHashOfTheBlocksHashesAndTheDac) {
  pc::Vga vga;
  // `i * 7` alone repeats every 256 bytes and would make the full blocks identical; `i / 997` sets
  // them apart, so that blocks hashed in the wrong order are noticed.
  for (size_t i = 0; i < pc::SCREEN_BYTES; ++i) vga.memory()[i] = static_cast<uint8_t>(i * 7 + i / 997);
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t at = 0; at < pc::SCREEN_BYTES; at += 1024) {
    // At 63488 a full block would end at 64512, past 64000, so 512 bytes remain.
    const size_t n = at + 1024 <= pc::SCREEN_BYTES ? 1024 : pc::SCREEN_BYTES - at;
    EXPECT_TRUE(n == 1024 || (at == 62 * 1024 && n == 512)) << "block at " << at;
    h = (h ^ pc::fnv1a_lanes(vga.memory() + at, n)) * 0x100000001b3ull;
  }
  EXPECT_EQ(pc::screen_print(vga, 3), pc::fnv1a_words(vga.dac().data(), vga.dac().size(), h));
  EXPECT_NE(pc::screen_print(vga, 3), pc::screen_print(vga, 2));
}

// Any one byte of the screen changed, at any place in its word, changes the word hashes' prints
// (versions 2 and 3), and the printer that looks again sees it.
class EveryChangedByte : public testing::TestWithParam<int> {};

// A difference is certain, not just likely: XOR with a word and multiplying by an odd number
// modulo 2^64 can both be undone, so one changed word cannot end in the same hash.
TEST_P(EveryChangedByte, ChangesThePrint) {
  const int format = GetParam();
  pc::Vga vga;
  pc::ScreenPrinter printer(format);
  const uint64_t before = printer.print(vga);
  // Offsets 0 to 8 cover the first word and the start of the second; 1029 is byte 5 of a word in
  // the second block, 32006 is byte 6, and the last two end the short block.
  for (size_t at : {size_t{0}, size_t{1}, size_t{3}, size_t{7}, size_t{8}, size_t{1029}, size_t{32006},
                    pc::SCREEN_BYTES - 2, pc::SCREEN_BYTES - 1}) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      vga.memory()[at] ^= flip;
      EXPECT_NE(pc::screen_print(vga, format), before) << "byte " << at << " ^ " << int(flip);
      EXPECT_NE(printer.print(vga), before) << "byte " << at << " ^ " << int(flip);
      vga.memory()[at] ^= flip;
      EXPECT_EQ(printer.print(vga), before) << "byte " << at << " set back";
    }
  }
  for (uint8_t index : {0, 85, 255}) {
    const uint8_t* was = vga.dac().data() + 3 * index;
    // Copied before the write, since `was` points into the DAC's own bytes.
    const uint8_t r = was[0], g = was[1], b = was[2];
    // `r ^ 1` always differs from `r`, so red changes whatever green and blue held, and a level of
    // 0..63 stays in that range.
    set_dac_entry(vga, index, r ^ 1);
    EXPECT_NE(printer.print(vga), before) << "DAC entry " << int(index);
    vga.port_out(pc::PORT_DAC_WRITE_INDEX, index);
    // The three old levels may differ, so they go back one by one in red, green, blue order.
    for (uint8_t level : {r, g, b}) vga.port_out(pc::PORT_DAC_DATA, level);
    EXPECT_EQ(printer.print(vga), before) << "DAC entry " << int(index) << " set back";
  }
}

INSTANTIATE_TEST_SUITE_P(WordHashes, EveryChangedByte, testing::Values(2, 3),
                         [](const testing::TestParamInfo<int>& info) { return "Version" + std::to_string(info.param); });

}  // namespace
