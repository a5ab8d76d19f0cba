// The VGA: the mode set, the DAC through its ports and the block call, the BIOS font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"
#include "platform/pc/vga.h"

using pc::HeadlessHost;
using pc::regsIn;
using pc::regsOut;

TEST(Video, ModeSetClearsTheScreenAndPortsFollowTheDac) {
  HeadlessHost m;
  std::memset(pc::video_memory(), 7, pc::VIDEO_SEGMENT_SIZE);
  regsIn.ax = 0x13;
  pc::int86(pc::INT_VIDEO, &regsIn, &regsOut);
  EXPECT_EQ(m.pc().vga().mode(), 0x13);
  for (size_t i = 0; i < pc::VIDEO_SEGMENT_SIZE; ++i) ASSERT_EQ(m.pc().vga().memory()[i], 0) << i;

  // Write index then three components; the index moves on by itself.
  pc::outportb(pc::PORT_DAC_WRITE_INDEX, 10);
  const uint8_t values[] = {1, 2, 3, 70, 5, 6};
  for (uint8_t v : values) pc::outportb(pc::PORT_DAC_DATA, v);
  EXPECT_EQ(m.pc().vga().dac()[30], 1);
  EXPECT_EQ(m.pc().vga().dac()[33], 70 & 63);  // six bits kept
  pc::outportb(pc::PORT_DAC_READ_INDEX, 11);
  EXPECT_EQ(pc::inportb(pc::PORT_DAC_DATA), 6);
  EXPECT_EQ(pc::inportb(pc::PORT_DAC_DATA), 5);
  EXPECT_EQ(pc::inportb(pc::PORT_DAC_DATA), 6);

  uint8_t zeros[768] = {};
  regsIn.ax = pc::VIDEO_SET_DAC_BLOCK;
  regsIn.bx = 0;
  regsIn.cx = 256;
  pc::int86x(pc::INT_VIDEO, &regsIn, &regsOut, zeros);
  for (uint8_t c : m.pc().vga().dac()) ASSERT_EQ(c, 0);

  regsIn.ax = 0x03;
  pc::int86(pc::INT_VIDEO, &regsIn, &regsOut);
  EXPECT_EQ(m.pc().vga().mode(), 3);
}

// Built alone: an entry written through the DAC's ports reads back through them, and it counts as
// a change of what is shown.
TEST(Video, AloneTheDacPortsWriteAndReadAnEntry) {
  pc::Vga vga;
  const uint64_t before = vga.generation();
  vga.port_out(pc::PORT_DAC_WRITE_INDEX, 5);
  for (uint8_t v : {10, 20, 70}) vga.port_out(pc::PORT_DAC_DATA, v);
  EXPECT_EQ(vga.dac()[15], 10);
  EXPECT_EQ(vga.dac()[16], 20);
  EXPECT_EQ(vga.dac()[17], 70 & 63) << "6 bits";
  EXPECT_GT(vga.generation(), before);
  vga.port_out(pc::PORT_DAC_READ_INDEX, 5);
  EXPECT_EQ(vga.port_in(pc::PORT_DAC_DATA), 10);
  EXPECT_EQ(vga.port_in(pc::PORT_DAC_DATA), 20);
  EXPECT_EQ(vga.port_in(pc::PORT_DAC_DATA), 70 & 63);
}

TEST(Video, Vector43PointsAtAFontWithTheFinnishLetters) {
  HeadlessHost m;
  const uint8_t* font = pc::getvect(pc::VECTOR_FONT_8X8).data;
  ASSERT_NE(font, nullptr);
  for (int code : {0x41, 0x61, 0x30, 0x84, 0x94, 0x8E, 0x99}) {
    int bits = 0;
    for (int r = 0; r < 8; ++r) bits += __builtin_popcount(font[code * 8 + r]);
    EXPECT_GT(bits, 8) << code;
  }
  EXPECT_NE(std::memcmp(font + 'a' * 8, font + 0x84 * 8, 8), 0);
}
