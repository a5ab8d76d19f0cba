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

// What a look at the frame must take again: every writable hand-out of the memory counts (a read
// through the constant frame does not), a device's rows mark just their 1 KB pieces, a mode set's
// clearing marks all of them, and opening or closing the frame to the program counts as a
// hand-out.
TEST(Video, CountsHandOutsAndMarksThePiecesDevicesWrite) {
  pc::Vga vga;
  const pc::Vga& seen = vga;
  const uint64_t handOuts = vga.hand_outs();
  (void)seen.memory();
  EXPECT_EQ(vga.hand_outs(), handOuts) << "a read";
  vga.memory()[5] = 1;
  EXPECT_EQ(vga.hand_outs(), handOuts + 1);

  const uint64_t writes = vga.marked_writes();
  uint8_t* rows = vga.rows_to_write(4, 3);  // bytes 1280 .. 2239: pieces 1 and 2
  rows[4 * pc::SCREEN_W] = 2;
  EXPECT_EQ(vga.hand_outs(), handOuts + 1) << "a device's rows are no hand-out";
  EXPECT_EQ(vga.marked_writes(), writes + 1);
  for (size_t k = 0; k < pc::FRAME_PIECES; ++k) {
    EXPECT_EQ(vga.piece_written_at(k) > writes, k == 1 || k == 2) << "piece " << k;
  }
  vga.rows_to_write(195, 16);  // cut at the last row: bytes 62400 .. 63999, pieces 60 to 62
  for (size_t k = 0; k < pc::FRAME_PIECES; ++k) {
    EXPECT_EQ(vga.piece_written_at(k) > writes + 1, k >= 60 && k <= 62) << "piece " << k;
  }
  vga.rows_to_write(pc::SCREEN_H, 16);
  EXPECT_EQ(vga.marked_writes(), writes + 2) << "no rows of the screen, nothing written";

  pc::Regs in, out;
  in.ax = pc::MODE_13H;
  vga.call(in, out, nullptr);
  for (size_t k = 0; k < pc::FRAME_PIECES; ++k) EXPECT_EQ(vga.piece_written_at(k), vga.marked_writes()) << k;
  // The palette read into a table that is the frame buffer itself writes it.
  const uint64_t beforeRead = vga.marked_writes();
  in.ax = pc::VIDEO_GET_DAC_BLOCK;
  in.bx = 0;
  in.cx = 2;
  vga.call(in, out, seen.memory() + 100);
  EXPECT_GT(vga.marked_writes(), beforeRead);

  const uint64_t closed = vga.hand_outs();
  vga.set_open_to_program(true);
  EXPECT_TRUE(vga.open_to_program());
  EXPECT_FALSE(vga.kept_pointer_open()) << "no pointer handed out since the opening";
  vga.set_open_to_program(false);
  EXPECT_EQ(vga.hand_outs(), closed) << "opened and closed without a hand-out";
  vga.set_open_to_program(true);
  (void)vga.memory();
  EXPECT_TRUE(vga.kept_pointer_open());
  vga.set_open_to_program(true);
  EXPECT_EQ(vga.hand_outs(), closed + 1);
  vga.set_open_to_program(false);
  EXPECT_FALSE(vga.kept_pointer_open());
  EXPECT_EQ(vga.hand_outs(), closed + 2) << "closed after a hand-out while open";
}

// The program's rows: clamped at the screen's last row, a range that starts above the screen or
// counts below 0 marks every piece, and none of it is a hand-out or a service call's work.
TEST(Video, TheProgramsNamedRowsMarkTheirPiecesOnly) {
  struct Case {
    int16_t first, count;
    size_t fromPiece, toPiece;  // the pieces marked; fromPiece > toPiece for none
  };
  const Case cases[] = {
      {0, 1, 0, 0},       {3, 4, 0, 2},        {10, 0, 1, 0},       {199, 1, 62, 62}, {190, 30, 59, 62},
      {200, 5, 1, 0},     {-1, 2, 0, 63},      {5, -1, 0, 63},      {0, 200, 0, 62},  {0, 32767, 0, 62},
      {32767, 32767, 1, 0},
  };
  for (const Case& c : cases) {
    pc::Vga vga;
    const uint64_t handOuts = vga.hand_outs(), writes = vga.marked_writes();
    EXPECT_EQ(vga.rows_to_write(c.first, c.count), static_cast<const pc::Vga&>(vga).memory());
    EXPECT_EQ(vga.hand_outs(), handOuts);
    for (size_t k = 0; k < pc::FRAME_PIECES; ++k) {
      EXPECT_EQ(vga.piece_written_at(k) > writes, k >= c.fromPiece && k <= c.toPiece)
          << c.first << " + " << c.count << ", piece " << k;
    }
  }
}

// Markings between two looks at the counts: a piece marked before a look is not newer than it,
// one marked after it is, however many markings came between.
TEST(Video, APieceMarkedSinceALookIsNewerThanIt) {
  pc::Vga vga;
  vga.rows_to_write(0, 4);     // pieces 0, 1
  vga.rows_to_write(100, 1);   // piece 31
  const uint64_t look = vga.marked_writes();
  vga.rows_to_write(199, 1);   // piece 62
  vga.rows_to_write(5, 1);     // piece 1 again
  vga.rows_to_write(199, 1);
  EXPECT_EQ(vga.marked_writes(), look + 3);
  for (size_t k = 0; k < pc::FRAME_PIECES; ++k) {
    EXPECT_EQ(vga.piece_written_at(k) > look, k == 1 || k == 62) << "piece " << k;
  }
  EXPECT_EQ(vga.piece_written_at(62), look + 3);
  EXPECT_LE(vga.piece_written_at(31), look);
  // The same as bits, from the last reading of the count and from an earlier one.
  const uint64_t last = vga.marked_writes();
  vga.rows_to_write(20, 1);  // piece 6
  EXPECT_EQ(vga.pieces_marked_since(last), uint64_t{1} << 6);
  EXPECT_EQ(vga.pieces_marked_since(look), (uint64_t{1} << 1) | (uint64_t{1} << 6) | (uint64_t{1} << 62));
  EXPECT_EQ(vga.pieces_marked_since(last), uint64_t{1} << 6) << "after a reading from an earlier count";
  EXPECT_EQ(vga.pieces_marked_since(vga.marked_writes()), 0u);
}

// pc::video_rows gives the frame buffer with only the named rows marked, and is no service call:
// no time passes in it, while a call as short as delay(0) takes some.
TEST(Video, TheProgramNamesItsRowsWithoutAServiceCall) {
  HeadlessHost m;
  const pc::Vga& vga = m.pc().vga();
  const uint64_t handOuts = vga.hand_outs(), writes = vga.marked_writes();
  const auto start = m.now();
  uint8_t* rows = pc::video_rows(100, 4);  // bytes 32000 .. 33279: pieces 31 and 32
  EXPECT_EQ(m.now(), start);
  EXPECT_EQ(rows, vga.memory());
  EXPECT_EQ(vga.hand_outs(), handOuts);
  for (size_t k = 0; k < pc::FRAME_PIECES; ++k) {
    EXPECT_EQ(vga.piece_written_at(k) > writes, k == 31 || k == 32) << "piece " << k;
  }
  pc::delay(0);
  EXPECT_GT(m.now(), start);
}
