// The mouse driver: its hide counter and the pointer it draws and takes away, and no driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/vga.h"

using pc::HeadlessHost;
using pc::regsIn;
using pc::regsOut;

TEST(Mouse, HideCounterAndPointerLeaveNoTrace) {
  HeadlessHost m;
  regsIn.ax = 0x13;
  pc::int86(pc::INT_VIDEO, &regsIn, &regsOut);
  for (size_t i = 0; i < pc::SCREEN_BYTES; ++i) m.pc().vga().memory()[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::vector<uint8_t> before(m.pc().vga().memory(), m.pc().vga().memory() + pc::SCREEN_BYTES);
  auto call = [](uint16_t fn, uint16_t cx = 0, uint16_t dx = 0) {
    regsIn.ax = fn;
    regsIn.cx = cx;
    regsIn.dx = dx;
    pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
  };
  call(0);
  EXPECT_EQ(regsOut.ax, 0xFFFF);
  EXPECT_FALSE(m.pc().mouse().pointer_visible());
  call(1);
  EXPECT_TRUE(m.pc().mouse().pointer_visible());
  EXPECT_EQ(m.pc().vga().memory()[100 * 320 + 160], 0);  // outline at the hot spot
  call(2);
  call(2);
  call(1);
  EXPECT_FALSE(m.pc().mouse().pointer_visible()) << "two hides need two shows";
  call(1);
  EXPECT_TRUE(m.pc().mouse().pointer_visible());
  call(4, 630, 195);  // near the corner: the pointer is cut at the screen's edge
  m.pc().input_mouse(20, 30, 1);
  pc::delay(1);
  EXPECT_TRUE(m.pc().mouse().pointer_visible()) << "the pointer follows the mouse";
  EXPECT_EQ(m.pc().vga().memory()[30 * 320 + 10], 0);
  call(3);
  EXPECT_EQ(regsOut.bx, 1);
  EXPECT_EQ(regsOut.cx, 20);
  EXPECT_EQ(regsOut.dx, 30);
  call(2);
  EXPECT_EQ(std::vector<uint8_t>(m.pc().vga().memory(), m.pc().vga().memory() + pc::SCREEN_BYTES), before);
}

TEST(Mouse, DrawingUnderTheVisiblePointerIsUndoneWhenItGoes) {
  HeadlessHost m;
  regsIn.ax = 0x13;
  pc::int86(pc::INT_VIDEO, &regsIn, &regsOut);
  std::memset(m.pc().vga().memory(), 40, pc::SCREEN_BYTES);
  regsIn.ax = 0;
  pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
  regsIn.ax = 1;
  pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
  // The pointer at the centre, drawn only in black and white.
  int marked = 0;
  for (size_t i = 0; i < pc::SCREEN_BYTES; ++i) {
    if (m.pc().vga().memory()[i] == 40) continue;
    ++marked;
    ASSERT_TRUE(m.pc().vga().memory()[i] == 0 || m.pc().vga().memory()[i] == 15) << i;
    ASSERT_GE(i % 320, 160u);
    ASSERT_GE(i / 320, 100u);
  }
  EXPECT_GT(marked, 40);
  // The program draws a line through the pointer's place without hiding it; the driver's saved
  // background comes back over it when the pointer goes, as on a PC.
  for (int x = 150; x < 190; ++x) m.pc().vga().memory()[105 * 320 + x] = 7;
  regsIn.ax = 2;
  pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
  for (int x = 150; x < 190; ++x) {
    const bool underPointer = x >= 160 && x < 176;
    EXPECT_EQ(m.pc().vga().memory()[105 * 320 + x], underPointer ? 40 : 7) << x;
  }
}

TEST(Mouse, NoDriverResetsToZero) {
  HeadlessHost m;
  m.pc().mouse().set_present(false);
  regsIn.ax = 0;
  pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
  EXPECT_EQ(regsOut.ax, 0);
}

// The driver built alone on a VGA: a report takes effect at its interrupt, not before.
TEST(Mouse, AloneAReportTakesEffectAtTheDriversInterrupt) {
  pc::Vga vga;
  pc::MouseDriver mouse(vga);
  pc::Regs in{}, out{};
  in.ax = pc::MOUSE_RESET;
  mouse.call(in, out, nullptr);
  EXPECT_EQ(out.ax, pc::MOUSE_PRESENT);
  mouse.report(100, 50, pc::MOUSE_LEFT);
  in.ax = pc::MOUSE_STATUS;
  mouse.call(in, out, nullptr);
  EXPECT_EQ(out.cx, 320);
  EXPECT_EQ(out.dx, 100);
  EXPECT_EQ(out.bx, 0);
  mouse.hardware_interrupt();
  mouse.call(in, out, nullptr);
  EXPECT_EQ(out.cx, 100);
  EXPECT_EQ(out.dx, 50);
  EXPECT_EQ(out.bx, pc::MOUSE_LEFT);
}

// While the hide counter is below 0 the frame is open to the program; the pointer's drawing and
// taking away mark the rows it covers, and are no hand-out of the frame.
TEST(Mouse, AloneTheFrameIsOpenWhileThePointerIsHiddenAndThePointerMarksItsRows) {
  pc::Vga vga;
  pc::MouseDriver mouse(vga);
  pc::Regs in{}, out{};
  auto call = [&](uint16_t fn) {
    in.ax = fn;
    mouse.call(in, out, nullptr);
  };
  in.ax = pc::MODE_13H;
  vga.call(in, out, nullptr);
  EXPECT_TRUE(vga.open_to_program()) << "hidden from the start";
  call(pc::MOUSE_RESET);
  EXPECT_TRUE(vga.open_to_program());
  const uint64_t handOuts = vga.hand_outs();
  const uint64_t writes = vga.marked_writes();
  call(pc::MOUSE_SHOW);  // drawn at (160, 100): rows 100 .. 115, bytes 32000 .. 37119
  EXPECT_FALSE(vga.open_to_program());
  EXPECT_EQ(vga.hand_outs(), handOuts) << "closed with nothing handed out, the drawing no hand-out";
  for (size_t k = 0; k < pc::FRAME_PIECES; ++k) {
    EXPECT_EQ(vga.piece_written_at(k) > writes, k >= 31 && k <= 36) << "piece " << k;
  }
  mouse.report(0, 0, 0);
  mouse.hardware_interrupt();  // taken away at (160, 100), drawn at (0, 0): rows 0 .. 15 too
  for (size_t k = 0; k < pc::FRAME_PIECES; ++k) {
    EXPECT_EQ(vga.piece_written_at(k) > writes + 1, k <= 4 || (k >= 31 && k <= 36)) << "piece " << k;
  }
  call(pc::MOUSE_HIDE);
  call(pc::MOUSE_HIDE);
  EXPECT_TRUE(vga.open_to_program());
  call(pc::MOUSE_SHOW);
  EXPECT_TRUE(vga.open_to_program()) << "two hides need two shows";
  call(pc::MOUSE_SHOW);
  EXPECT_FALSE(vga.open_to_program());

  pc::MouseDriver absent(vga);
  absent.set_present(false);
  in.ax = pc::MOUSE_SHOW;
  absent.call(in, out, nullptr);
  EXPECT_TRUE(vga.open_to_program()) << "without a mouse nothing is ever shown";
}
