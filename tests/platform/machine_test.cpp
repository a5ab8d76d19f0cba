// The virtual PC: timer, interrupts, speaker, video, mouse, keyboard, heap, files, exit.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/export/export.h"
#include "platform/headless.h"
#include "platform/pc.h"
#include "support/test_folder.h"

using pc::Clocks;
using pc::FarVector;
using pc::HeadlessMachine;
using pc::PIT_HZ;
using pc::regsIn;
using pc::regsOut;
using pc::TraceEntry;
using pc::File;

namespace {

// Interrupts counted by a replacement timer handler.
volatile int handlerCalls = 0;
// The sum is written out because ++ on a volatile is deprecated from C++20 on. The counter is
// shared by the whole file, so a test that compares it sets it to 0 first.
void count_call() { handlerCalls = handlerCalls + 1; }
// Acknowledges the interrupt itself, so the next one can come, but does not call the handler it
// replaced. That is why the BIOS tick count stands still while it is installed.
void counting_handler() {
  count_call();
  pc::outportb(pc::PORT_PIC_COMMAND, pc::PIC_END_OF_INTERRUPT);
}
// Counts but leaves the interrupt unacknowledged, so the interrupt controller goes on treating the
// timer line as in service.
void handler_without_eoi() { count_call(); }

// The command byte must come first: it tells channel 0 to expect the low byte and then the high
// byte. For 11932 (0x2E9C) the writes are 0x9C and 0x2E. A divisor of 0 loads 65536, the standard
// rate.
void program_timer(uint16_t divisor) {
  pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(0, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE));
  pc::outportb(pc::PORT_PIT_CHANNEL0, divisor & 0xFF);
  pc::outportb(pc::PORT_PIT_CHANNEL0, divisor >> 8);
}

}  // namespace

// The pc:: functions take no machine argument; they act on the machine the test has constructed.
// It has to exist before the first of these calls, and it keeps its own time, so ten seconds of
// delay are machine time.
TEST(Timer, BiosTicksFollowTheStandardRate) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  const int32_t start = pc::clock();
  pc::delay(10000);
  // 10 s at 1193182 / 65536 = 18.2065 ticks a second.
  EXPECT_EQ(pc::clock() - start, 182);
  // The machine's own counter agrees with what the program reads: both hold whole ticks, 182 out
  // of 182.065.
  EXPECT_EQ(m.pc().runtime().bios_ticks(), 182u);
}

TEST(Timer, BiosTicksFollowTheChannel0Divisor) {
  struct Case {
    uint16_t divisor;  // 0 stands for 65536
    int ticks;         // in 10 s
  };
  // Ten seconds are 11931820 clocks. Divided by 32768 that is 364.1 ticks, by 11932 it is 1000.0
  // and by 1193 it is 10001.5; the margin of 1 below covers where in a tick the count begins. The
  // length of the delay itself does not change with the divisor.
  const Case cases[] = {{0, 182}, {32768, 364}, {11932, 1000}, {1193, 10001}};
  for (const Case& c : cases) {
    HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
    program_timer(c.divisor);
    const int32_t start = pc::clock();
    pc::delay(10000);
    EXPECT_NEAR(pc::clock() - start, c.ticks, 1) << "divisor " << c.divisor;
  }
}

TEST(Timer, DosTimeCountsSecondsWithTheTicks) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().runtime().set_start_time(1000000);
  EXPECT_EQ(pc::time(), 1000000);
  pc::delay(60000);
  // DOS time moves on with the ticks, which are about 55 ms apart. Sixty seconds give 1092 whole
  // ticks, or 59.98 s, so the last second may not have been counted yet.
  EXPECT_GE(pc::time(), 1000059);
  EXPECT_LE(pc::time(), 1000060);
  // Under a timer handler that does not chain to the BIOS the DOS clock stands still too.
  const int32_t before = pc::time();
  // Interrupts stay off while the vector is read and replaced, so no timer interrupt arrives
  // halfway through the change. The other tests that swap this vector from outside a program keep
  // the same order.
  pc::disable();
  const FarVector saved = pc::getvect(pc::VECTOR_TIMER);
  pc::setvect(pc::VECTOR_TIMER, FarVector{counting_handler, nullptr});
  pc::enable();
  pc::delay(5000);
  EXPECT_EQ(pc::time(), before);
  pc::disable();
  pc::setvect(pc::VECTOR_TIMER, saved);
  pc::enable();
}

TEST(Timer, TicksStandStillUnderAReplacedVector8AndResumeAfter) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  pc::delay(1000);
  const int32_t before = pc::clock();
  pc::disable();
  const FarVector saved = pc::getvect(pc::VECTOR_TIMER);
  pc::setvect(pc::VECTOR_TIMER, FarVector{counting_handler, nullptr});
  pc::enable();
  // Reset after the handler is installed, since an earlier test may have left a count behind.
  handlerCalls = 0;
  pc::delay(2000);
  EXPECT_EQ(pc::clock(), before);
  // At 18.2065 a second the 18th tick falls before the 1 s mark and the 54th before the 3 s mark,
  // so 36 land in the two seconds between.
  EXPECT_EQ(handlerCalls, 36);  // the standard rate, now counted by our handler
  pc::disable();
  pc::setvect(pc::VECTOR_TIMER, saved);
  pc::enable();
  pc::delay(1000);
  EXPECT_GT(pc::clock(), before);
}

TEST(Timer, InterruptRateFollowsChannel0Divisor) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  pc::disable();
  const FarVector saved = pc::getvect(pc::VECTOR_TIMER);
  pc::setvect(pc::VECTOR_TIMER, FarVector{counting_handler, nullptr});
  // Programmed with interrupts still off, so the handler and the new rate are both in place when
  // interrupts come on again.
  program_timer(66);
  pc::enable();
  handlerCalls = 0;
  // The second is measured on the machine's clock, PIT_HZ clocks long. BIOS ticks could not
  // measure it, as they stand still under this handler.
  const Clocks start = m.now();
  while (m.now() - start < PIT_HZ) pc::idle();
  // 1193182 / 66 = 18078.5 a second.
  EXPECT_NEAR(handlerCalls, 18078, 2);
  pc::disable();
  pc::setvect(pc::VECTOR_TIMER, saved);
  // Loads 65536 again, so the BIOS handler just put back is called at its usual rate.
  program_timer(0);
  pc::enable();
}

TEST(Timer, AnUnacknowledgedInterruptHoldsBackTheNext) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  pc::disable();
  const FarVector saved = pc::getvect(pc::VECTOR_TIMER);
  pc::setvect(pc::VECTOR_TIMER, FarVector{handler_without_eoi, nullptr});
  pc::enable();
  handlerCalls = 0;
  pc::delay(1000);
  // About 18 periods pass in this second, but the first interrupt is still in service and holds
  // back the rest.
  EXPECT_EQ(handlerCalls, 1);
  pc::outportb(pc::PORT_PIC_COMMAND, pc::PIC_END_OF_INTERRUPT);  // acknowledge: the next one comes through
  pc::delay(1000);
  // One acknowledgement lets one interrupt through. The handler leaves that one unacknowledged
  // too, so the count stops again at 2.
  EXPECT_EQ(handlerCalls, 2);
  pc::disable();
  pc::setvect(pc::VECTOR_TIMER, saved);
  // Sent after the vector is restored and before interrupts come on, so a timer interrupt that
  // this releases goes to the BIOS handler and not to the counting one.
  pc::outportb(pc::PORT_PIC_COMMAND, pc::PIC_END_OF_INTERRUPT);
  pc::enable();
}

TEST(Timer, MaskedTimerLineDeliversNothing) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  pc::outportb(pc::PORT_PIC_MASK, 0x01);
  pc::delay(1000);
  EXPECT_EQ(pc::clock(), 0);
  pc::outportb(pc::PORT_PIC_MASK, 0x00);
  pc::delay(1000);
  EXPECT_GT(pc::clock(), 0);
}

TEST(Timer, AccessModesLoadTheCountsAsWritten) {
  struct Case {
    int channel;
    // The control byte holds the channel in bits 7-6, the access mode in bits 5-4 and the counting
    // mode in bits 3-1. So 0xA6, or 10 10 011 0, is channel 2, high byte only, mode 3.
    uint8_t control;
    std::vector<uint8_t> bytes;
    uint32_t count;
    uint8_t mode;
  };
  const Case cases[] = {
      {2, 0x90, {40}, 40, 0},              // low byte only, mode 0
      {2, 0xA6, {0x12}, 0x1200, 3},        // high byte only, mode 3
      {2, 0xB6, {0x34, 0x12}, 0x1234, 3},  // low then high
      {2, 0xB4, {0, 0}, 65536, 2},         // 0 counts 65536, mode 2
      {2, 0xBE, {10, 0}, 10, 3},           // mode 7 is mode 3
      {1, 0x54, {18}, 18, 2},              // channel 1 takes its writes
      {0, 0x34, {0x9C, 0x2E}, 11932, 2},
  };
  for (const Case& c : cases) {
    HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
    pc::outportb(pc::PORT_PIT_MODE, c.control);
    // The channels' data ports follow one another, so the channel number is added to the port of
    // channel 0. The number of bytes must suit the access mode: two where the control byte asks
    // for low then high, otherwise one.
    for (uint8_t b : c.bytes) pc::outportb(static_cast<uint16_t>(pc::PORT_PIT_CHANNEL0 + c.channel), b);
    EXPECT_EQ(m.pc().pit().count(c.channel), c.count) << "control " << int{c.control};
    // The mode reported is the one in effect: 0xBE writes mode 7 into the control byte and reads
    // back as 3.
    EXPECT_EQ(m.pc().pit().mode(c.channel), c.mode) << "control " << int{c.control};
  }
}

TEST(Speaker, Mode2CountDropsTheOutputForOneClockEachPeriod) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(2, pc::PIT_LOW_BYTE, pc::PIT_RATE));  // channel 2, low byte, mode 2
  pc::outportb(pc::PORT_PIT_CHANNEL2, 50);
  const Clocks loaded = m.now();
  // ORing into the value read leaves the port's other bits as they were.
  pc::outportb(pc::PORT_SPEAKER_GATE, pc::inportb(pc::PORT_SPEAKER_GATE) | pc::SPEAKER_ON);
  // One millisecond is about 1193 clocks, more than the 501 examined below, so that stretch of
  // output has already been run.
  pc::delay(1);
  // The lows fall at loaded + 49, 99 and so on up to 499, ten in all. The window reaches past
  // loaded + 500 because the loop also needs the rise that ends the tenth low.
  const auto changes = m.pc().speaker().changes(loaded + 1, loaded + 501);
  int lows = 0;
  for (size_t i = 0; i + 1 < changes.size(); ++i) {
    // The level is -1 while the output is low, 1 while it is high and 0 while the speaker is not
    // driven.
    if (changes[i].level != -1) continue;
    ++lows;
    EXPECT_EQ((changes[i].time - loaded) % 50, 49u);
    EXPECT_EQ(changes[i + 1].time - changes[i].time, 1u);
  }
  EXPECT_EQ(lows, 10);
}

TEST(Speaker, SoundProgramsAMode3ToneOfTheRightPitch) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  // Switched on before the tone starts, because the port writes checked at the end are read from
  // this trace.
  m.pc().trace().set_enabled(true);
  pc::sound(1000);
  const Clocks on = m.now();
  pc::delay(100);
  pc::nosound();
  const Clocks off = m.now();
  EXPECT_EQ(m.pc().pit().mode(2), 3);
  EXPECT_EQ(m.pc().pit().count(2), 1193u);  // 1193182 / 1000
  const auto changes = m.pc().speaker().changes(on, off);
  // Rising edges one period apart.
  std::vector<Clocks> rises;
  for (const auto& c : changes) {
    // A change at `on` itself is left out: the window begins there, so it need not be a rising
    // edge of the tone.
    if (c.level == 1 && c.time > on) rises.push_back(c.time);
  }
  // 100 ms hold about 119318 clocks, or 100 periods of 1193. Asking for 90 leaves room at both
  // ends and makes sure that the loops below have something to check.
  ASSERT_GE(rises.size(), 90u);
  for (size_t i = 1; i < rises.size(); ++i) EXPECT_EQ(rises[i] - rises[i - 1], 1193u);
  // High for ceil(N/2), low for floor(N/2).
  for (size_t i = 0; i + 1 < changes.size(); ++i) {
    if (changes[i].time > on && changes[i].level == 1) {
      // 1193 is odd: the high half takes 597 clocks and the low half 596.
      EXPECT_EQ(changes[i + 1].time - changes[i].time, 597u);
    }
  }
  // After nosound the level is 0, not -1: the speaker is let go, not held low.
  EXPECT_EQ(pc::speaker_level_at(m.pc().speaker().timeline(), off + 10), 0);
  // The ports as the runtime writes them.
  std::vector<std::pair<uint16_t, uint16_t>> outs;
  for (const auto& e : m.pc().trace().entries()) {
    // In a port write entry `a` is the port and `b` the value written.
    if (e.kind == TraceEntry::PORT_OUT) outs.push_back({e.a, e.b});
  }
  // An ASSERT, because the four lines that follow index these entries. Their order matters:
  // command, low byte, high byte, and the gate last, when the count is complete.
  ASSERT_GE(outs.size(), 4u);
  EXPECT_EQ(outs[0], (std::pair<uint16_t, uint16_t>{pc::PORT_PIT_MODE, pc::pit_command(2, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE)}));
  EXPECT_EQ(outs[1], (std::pair<uint16_t, uint16_t>{pc::PORT_PIT_CHANNEL2, 1193 & 0xFF}));
  EXPECT_EQ(outs[2], (std::pair<uint16_t, uint16_t>{pc::PORT_PIT_CHANNEL2, 1193 >> 8}));
  EXPECT_EQ(outs[3], (std::pair<uint16_t, uint16_t>{pc::PORT_SPEAKER_GATE, 3}));
}

TEST(Speaker, Mode0CountsMakePulsesOfTheWrittenWidth) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  pc::outportb(pc::PORT_SPEAKER_GATE, pc::inportb(pc::PORT_SPEAKER_GATE) | pc::SPEAKER_ON);
  // In mode 0 writing a count pulls the output low, and it goes high when the count has run out.
  // The count written is therefore the width of the low pulse.
  pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(2, pc::PIT_LOW_BYTE, pc::PIT_ONE_SHOT));  // channel 2, low byte only, mode 0
  const uint8_t widths[] = {10, 40, 0, 60};
  std::vector<Clocks> writes;
  for (uint8_t w : widths) {
    const Clocks start = m.now();
    pc::outportb(pc::PORT_PIT_CHANNEL2, w);
    // The time is taken after the write as well, because the port access itself takes machine time
    // and the pulse is measured from the load.
    writes.push_back(m.now());
    // The next count goes out 66 clocks after `start`. The widths 10, 40 and 60 are shorter than
    // that, so those pulses end before the next write.
    m.pc().advance_to(start + 66);
  }
  const auto changes = m.pc().speaker().changes(writes[0], m.now());
  for (size_t i = 0; i < 4; ++i) {
    const Clocks end = i + 1 < 4 ? writes[i + 1] : m.now();
    // 0 stands for "no rise found in this period"; a real rise comes after the first write and
    // cannot be 0.
    Clocks rise = 0;
    for (const auto& c : changes) {
      if (c.time >= writes[i] && c.time < end && c.level == 1) rise = c.time;
    }
    EXPECT_EQ(pc::speaker_level_at(m.pc().speaker().timeline(), writes[i]), -1) << i;
    if (widths[i] == 0) {
      // A count of 0 means 65536, far longer than the 66 clocks until the next write, so no rise
      // is seen.
      EXPECT_EQ(rise, 0u) << "count 0 keeps the output low the whole period";
    } else {
      EXPECT_EQ(rise - writes[i], widths[i]) << i;
    }
  }
}

TEST(Video, ModeSetClearsTheScreenAndPortsFollowTheDac) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  // Filled with something other than 0 first, so the check below shows that the mode set did the
  // clearing. The whole segment is checked, beyond the 64000 bytes on screen too.
  std::memset(pc::video_memory(), 7, pc::VIDEO_SEGMENT_SIZE);
  regsIn.ax = 0x13;
  pc::int86(pc::INT_VIDEO, &regsIn, &regsOut);
  EXPECT_EQ(m.pc().vga().mode(), 0x13);
  for (size_t i = 0; i < pc::VIDEO_SEGMENT_SIZE; ++i) ASSERT_EQ(m.pc().vga().memory()[i], 0) << i;

  // Write index then three components; the index moves on by itself.
  pc::outportb(pc::PORT_DAC_WRITE_INDEX, 10);
  // Six values fill two entries, 10 and 11, without a second index write. Entry 10 starts at byte
  // 30 of the table and entry 11 at byte 33, where 70 loses its top bit and becomes 6.
  const uint8_t values[] = {1, 2, 3, 70, 5, 6};
  for (uint8_t v : values) pc::outportb(pc::PORT_DAC_DATA, v);
  EXPECT_EQ(m.pc().vga().dac()[30], 1);
  EXPECT_EQ(m.pc().vga().dac()[33], 70 & 63);  // six bits kept
  // Reading has an index port of its own. Entry 11 comes back as 6, 5, 6, one component at each
  // read.
  pc::outportb(pc::PORT_DAC_READ_INDEX, 11);
  EXPECT_EQ(pc::inportb(pc::PORT_DAC_DATA), 6);
  EXPECT_EQ(pc::inportb(pc::PORT_DAC_DATA), 5);
  EXPECT_EQ(pc::inportb(pc::PORT_DAC_DATA), 6);

  uint8_t zeros[768] = {};
  regsIn.ax = pc::VIDEO_SET_DAC_BLOCK;
  // BX is the first entry and CX the number of entries; 256 entries of three components take the
  // 768 bytes of `zeros`, handed over as the last argument.
  regsIn.bx = 0;
  regsIn.cx = 256;
  pc::int86x(pc::INT_VIDEO, &regsIn, &regsOut, zeros);
  for (uint8_t c : m.pc().vga().dac()) ASSERT_EQ(c, 0);

  regsIn.ax = 0x03;
  pc::int86(pc::INT_VIDEO, &regsIn, &regsOut);
  EXPECT_EQ(m.pc().vga().mode(), 3);
}

TEST(Video, Vector43PointsAtAFontWithTheFinnishLetters) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  const uint8_t* font = pc::getvect(pc::VECTOR_FONT_8X8).data;
  ASSERT_NE(font, nullptr);
  for (int code : {0x41, 0x61, 0x30, 0x84, 0x94, 0x8E, 0x99}) {
    int bits = 0;
    // A glyph is eight bytes, one for each row, so row r of a character is at code * 8 + r. More
    // than 8 set bits rules out a blank or nearly blank glyph.
    for (int r = 0; r < 8; ++r) bits += __builtin_popcount(font[code * 8 + r]);
    EXPECT_GT(bits, 8) << code;
  }
  // 0x84 is a with two dots in the PC's character set; it must not simply repeat the plain letter.
  EXPECT_NE(std::memcmp(font + 'a' * 8, font + 0x84 * 8, 8), 0);
}

TEST(Mouse, HideCounterAndPointerLeaveNoTrace) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  regsIn.ax = 0x13;
  pc::int86(pc::INT_VIDEO, &regsIn, &regsOut);
  // Neighbouring pixels get different values, so a background put back in the wrong place or only
  // in part would show in the comparison at the end. A plain fill would hide such a shift.
  for (size_t i = 0; i < pc::SCREEN_BYTES; ++i) m.pc().vga().memory()[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::vector<uint8_t> before(m.pc().vga().memory(), m.pc().vga().memory() + pc::SCREEN_BYTES);
  // Sets AX, CX and DX for each call and leaves BX alone, so an argument left out goes in as 0 and
  // not as the value of the call before.
  auto call = [](uint16_t fn, uint16_t cx = 0, uint16_t dx = 0) {
    regsIn.ax = fn;
    regsIn.cx = cx;
    regsIn.dx = dx;
    pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
  };
  // Function 0 resets the driver: it answers 0xFFFF and leaves the pointer hidden, and the shows
  // and hides below count from there.
  call(0);
  EXPECT_EQ(regsOut.ax, 0xFFFF);
  EXPECT_FALSE(m.pc().mouse().pointer_visible());
  call(1);
  EXPECT_TRUE(m.pc().mouse().pointer_visible());
  // After the reset the pointer is at the centre, column 160 of row 100. The pattern holds 99
  // there, so a 0 can only come from the pointer.
  EXPECT_EQ(m.pc().vga().memory()[100 * 320 + 160], 0);  // outline at the hot spot
  call(2);
  call(2);
  call(1);
  EXPECT_FALSE(m.pc().mouse().pointer_visible()) << "two hides need two shows";
  call(1);
  EXPECT_TRUE(m.pc().mouse().pointer_visible());
  // The driver counts x in half pixels: 630 is column 315, so only five columns are left to the
  // right of the hot spot. Drawing and undoing must both stay inside the screen here, or the last
  // comparison fails.
  call(4, 630, 195);  // near the corner: the pointer is cut at the screen's edge
  m.pc().input_mouse(20, 30, 1);
  pc::delay(1);
  EXPECT_TRUE(m.pc().mouse().pointer_visible()) << "the pointer follows the mouse";
  // Mouse x 20 is column 10; y is the row as it stands.
  EXPECT_EQ(m.pc().vga().memory()[30 * 320 + 10], 0);
  call(3);
  EXPECT_EQ(regsOut.bx, 1);
  // Function 3 gives the position in the driver's own units, 20 and not column 10.
  EXPECT_EQ(regsOut.cx, 20);
  EXPECT_EQ(regsOut.dx, 30);
  call(2);
  // The pointer has by now been drawn at the centre, at the corner and at its last place; this one
  // comparison shows that no trace was left at any of them.
  EXPECT_EQ(std::vector<uint8_t>(m.pc().vga().memory(), m.pc().vga().memory() + pc::SCREEN_BYTES), before);
}

TEST(Mouse, DrawingUnderTheVisiblePointerIsUndoneWhenItGoes) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  regsIn.ax = 0x13;
  pc::int86(pc::INT_VIDEO, &regsIn, &regsOut);
  // 40 is neither of the pointer's colours, 0 and 15, so a pixel that no longer holds 40 was drawn
  // by the pointer.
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
    // The hot spot is the pointer's top left corner: nothing is drawn left of column 160 or above
    // row 100.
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
    // The driver puts back the full width of 16 columns, 160 to 175, not just the pixels its shape
    // covered. There the line is lost and 40 returns; on either side the 7s stay.
    const bool underPointer = x >= 160 && x < 176;
    EXPECT_EQ(m.pc().vga().memory()[105 * 320 + x], underPointer ? 40 : 7) << x;
  }
}

TEST(Mouse, NoDriverResetsToZero) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().mouse().set_present(false);
  regsIn.ax = 0;
  pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
  // A reset that finds no driver answers 0 where a present one answers 0xFFFF, which is how a
  // program can tell the two apart.
  EXPECT_EQ(regsOut.ax, 0);
}

TEST(Keyboard, KeysReachTheBiosBufferOnlyWhileLine1IsUnmasked) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  pc::outportb(pc::PORT_PIC_MASK, 0x02);
  m.pc().input_key_press(pc::SC_A);
  m.pc().input_key_release(pc::SC_A);
  pc::delay(50);
  EXPECT_EQ(pc::kbhit(), 0);
  EXPECT_EQ(m.pc().keyboard().buffered(), 0u) << "the controller holds the scan code";
  pc::outportb(pc::PORT_PIC_MASK, 0x00);
  pc::delay(50);
  EXPECT_EQ(pc::kbhit(), 1);
  // The press and the release both went through, but they give one character between them.
  EXPECT_EQ(pc::getch(), 'a');
  EXPECT_EQ(pc::kbhit(), 0);

  m.pc().input_key_press(pc::SC_ESC);
  m.pc().input_key_release(pc::SC_ESC);
  m.pc().input_key_press(pc::SC_UP);
  m.pc().input_key_release(pc::SC_UP);
  pc::delay(50);
  EXPECT_EQ(pc::getch(), 27);
  // A key without a character gives two reads, 0 and then its scan code: Up is 0, 0x48.
  EXPECT_EQ(pc::getch(), 0);
  EXPECT_EQ(pc::getch(), 0x48);
  EXPECT_EQ(pc::kbhit(), 0);

  // Shift, Ctrl and Alt, the right-hand ones too, give no character; Shift changes the next one.
  for (uint16_t key : {0x2A, 0x1D, 0x38, 0xE01D, 0xE038}) {
    m.pc().input_key_press(key);
    m.pc().input_key_release(key);
  }
  // The shift is down while M is pressed and is let go after it, which makes the character 'M'.
  // Its release is the last code sent, so that is what port 60h is expected to hold.
  m.pc().input_key_press(pc::SC_RIGHT_SHIFT);
  m.pc().input_key_press(pc::SC_M);
  m.pc().input_key_release(pc::SC_M);
  m.pc().input_key_release(pc::SC_RIGHT_SHIFT);
  pc::delay(50);
  // One entry although eight keys went in: the seven modifier presses add nothing to the buffer.
  EXPECT_EQ(m.pc().keyboard().buffered(), 1u);
  EXPECT_EQ(pc::getch(), 'M');
  EXPECT_EQ(pc::inportb(pc::PORT_KEYBOARD_DATA), pc::SC_RIGHT_SHIFT | pc::SCAN_BREAK) << "port 60h holds the last scan code";
}

TEST(Keyboard, KeysReachTheBiosBufferWhileTheProgramWaits) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.key_at(pc::clocks_from_ms(100), pc::SC_A);
  m.key_at(pc::clocks_from_ms(300), pc::SC_UP);
  m.key_at(pc::clocks_from_ms(500), pc::SC_ESC);
  pc::delay(1000);
  // The count is of keys, not of values returned: Up is one of the three but takes two of the four
  // getch calls below.
  EXPECT_EQ(m.pc().keyboard().buffered(), 3u) << "all three keys, in the one wait";
  EXPECT_EQ(pc::getch(), 'a');
  EXPECT_EQ(pc::getch(), 0);
  EXPECT_EQ(pc::getch(), 0x48);
  EXPECT_EQ(pc::getch(), 27);
}

TEST(Heap, BudgetAndNthAllocationFailure) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  // The first 64000 bytes fit the budget; a second block would make 128000 and is refused with a
  // null pointer. Freeing the first gives its bytes back, so the same request then succeeds.
  m.pc().heap().set_budget(100000);
  void* a = pc::farmalloc(64000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pc::farmalloc(64000), nullptr);
  pc::free(a);
  void* b = pc::farmalloc(64000);
  EXPECT_NE(b, nullptr);
  pc::free(b);
  // The number counts allocations from the machine's start, so the count so far plus 2 picks the
  // second one from here. Just that one fails: the requests before and after it succeed.
  m.pc().heap().fail_allocation(m.pc().heap().allocation_count() + 2);
  void* c = pc::malloc(10);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(pc::malloc(10), nullptr);
  void* d = pc::malloc(10);
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(m.pc().heap().block_size(d), 10u);
  pc::free(c);
  pc::free(d);
  EXPECT_EQ(m.pc().heap().used(), 0u);
}

TEST(Files, TextModeWritesCrLfAndReadsBothLineEnds) {
  TestFolder folder;
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  File* f = pc::fopen("notes.txt", "wt");
  ASSERT_NE(f, nullptr);
  // The result counts characters as the program gave them: 4 for "120\n" and 3 for "79\n". The
  // carriage returns that text mode adds are not in it, though the file holds 9 bytes.
  EXPECT_EQ(pc::fprintf(f, "%ld\n%d\n", 120L, 79), 7);
  EXPECT_EQ(pc::fclose(f), 0);
  EXPECT_EQ(folder.read("notes.txt"), "120\r\n79\r\n");

  // Line feeds alone and no line end after the last line: fgets must hand over "6" as it is and
  // report the end at the next call.
  folder.write("unix.txt", "5\n6");
  f = pc::fopen("UNIX.TXT", "rt");  // names are not case-sensitive
  ASSERT_NE(f, nullptr);
  char line[16];
  ASSERT_NE(pc::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "5\n");
  ASSERT_NE(pc::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "6");
  EXPECT_EQ(pc::fgets(line, sizeof line, f), nullptr);
  pc::fclose(f);
  EXPECT_EQ(pc::fopen("missing.txt", "rb"), nullptr);
}

TEST(Files, AFileLeftOpenIsClosedWithTheMachine) {
  TestFolder folder;
  {
    // The inner block ends the machine's life before the folder is read; that closes the file and
    // brings "kept" to the disk without an fclose.
    HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
    m.pc().files().set_working_folder(folder.path());
    File* f = pc::fopen("open.txt", "wt");
    ASSERT_NE(f, nullptr);
    pc::fprintf(f, "kept\n");
  }
  EXPECT_EQ(folder.read("open.txt"), "kept\r\n");
}

TEST(Files, WriteFaultsFailOrCrash) {
  TestFolder folder;
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().files().set_working_folder(folder.path());
  // After three more bytes writing fails. The bytes before the fault still reach the file, while
  // fprintf reports the whole call as failed.
  m.pc().files().set_write_fault(3, false);
  File* f = pc::fopen("a.txt", "wb");
  EXPECT_EQ(pc::fprintf(f, "hello"), -1);
  pc::fclose(f);
  EXPECT_EQ(folder.read("a.txt"), "hel");
  // With true the fault ends the program in the middle of the write instead of returning an error,
  // so it is run through run_program, which turns the crash into a status.
  m.pc().files().set_write_fault(2, true);
  const int status = m.run_program(
      [](int, char**) -> int {
        File* g = pc::fopen("b.txt", "wb");
        pc::fprintf(g, "hello");
        return 0;
      },
      {});
  EXPECT_EQ(status, pc::STATUS_CRASHED);
  EXPECT_EQ(folder.read("b.txt"), "he");
}

TEST(Runtime, ExitStatusReachesTheCallerAndRandIsFixed) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  const int status = m.run_program(
      [](int argc, char** argv) -> int {
        // The machine supplies argv[0]; the list given to run_program begins at argv[1].
        EXPECT_EQ(argc, 2);
        EXPECT_STREQ(argv[1], "/G");
        pc::printf("bye\x84\n");
        // exit does not come back, so the function needs no return after it, and its argument
        // becomes the result of run_program.
        pc::exit(2);
      },
      {"/G"});
  EXPECT_EQ(status, 2);
  EXPECT_EQ(m.pc().runtime().console_output(), "bye\x84\n");
  pc::srand(1);
  const int first = pc::rand();
  pc::srand(1);
  EXPECT_EQ(pc::rand(), first);
  for (int i = 0; i < 1000; ++i) {
    const int r = pc::rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

// Leaves from inside the interrupt without acknowledging it, the hardest place for the machine to
// clear up after.
void exiting_handler() { pc::exit(5); }

TEST(Runtime, ExitFromAnInterruptHandlerReturnsTheBlocksStillHeld) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  const int status = m.run_program(
      [](int, char**) -> int {
        pc::malloc(1000);
        pc::farmalloc(70000);
        // Freed at once: it counts as an allocation but is not among the blocks still held at the
        // exit.
        pc::free(pc::malloc(10));
        pc::setvect(pc::VECTOR_TIMER, FarVector{exiting_handler, nullptr});
        pc::delay(1000);  // the handler ends the program from inside the wait
        return 0;
      },
      {});
  EXPECT_EQ(status, 5);
  // The count includes the block already freed. The other two, 1000 and 70000 bytes, were held by
  // the program and are given back when it ends.
  EXPECT_EQ(m.pc().heap().allocation_count(), 3u);
  EXPECT_EQ(m.pc().heap().blocks(), 0u);
  EXPECT_EQ(m.pc().heap().used(), 0u);
  // The next run starts on a machine as it was at power-on.
  EXPECT_EQ(m.run_program(
                [](int, char**) -> int {
                  pc::delay(1000);
                  // One second gives 18 whole ticks. The right count needs the tick counter back
                  // at 0, the BIOS handler back in its vector and the unacknowledged interrupt of
                  // the last run gone.
                  return pc::clock();
                },
                {}),
            18);
}

TEST(Runtime, RandGivesTheSameSequenceEverywhere) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  // The exact numbers are fixed here because whatever a program draws from rand depends on them;
  // another generator would pass the range test above but not this one.
  const int fromOne[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
  pc::srand(1);
  for (int v : fromOne) EXPECT_EQ(pc::rand(), v);
  // The same as a program that never seeds.
  HeadlessMachine fresh{pc::SpeakerHistory::WHOLE_RUN};
  // The first machine still exists, but the calls now go to the newer one, whose generator starts
  // as if seeded with 1.
  EXPECT_EQ(pc::rand(), fromOne[0]);
}

TEST(Headless, ScriptActionsRunWhenTheProgramWaitsForInput) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  // Script actions have no time of their own; they run in this order when the program polls for
  // input.
  m.then_click(100, 50);
  m.then_key(pc::SC_ESC);
  const int status = m.run_program(
      [](int, char**) -> int {
        int clicks = 0;
        for (;;) {
          regsIn.ax = 3;
          pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
          // The button stays down over several polls, so a click is counted at the change from up
          // to down.
          static int last = 0;
          if (regsOut.bx == 1 && last == 0) {
            ++clicks;
            // The script speaks in screen pixels and the driver in half pixels across: column 100
            // is reported as 200.
            EXPECT_EQ(regsOut.cx, 200);
            EXPECT_EQ(regsOut.dx, 50);
          }
          last = regsOut.bx;
          if (pc::kbhit() && pc::getch() == 27) return clicks;
        }
      },
      {});
  EXPECT_EQ(status, 1);
  // The whole exchange must fit in two seconds of machine time, so the script may not wait long
  // between its actions.
  EXPECT_LT(m.now(), static_cast<Clocks>(2 * PIT_HZ));
}

TEST(Headless, TimeLimitEndsARunThatNeverFinishes) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.set_time_limit(10 * PIT_HZ);
  const int status = m.run_program(
      [](int, char**) -> int {
        // The loop has no end and calls nothing but kbhit, so the time limit has to take effect
        // inside that call.
        for (;;) pc::kbhit();
      },
      {});
  EXPECT_EQ(status, pc::STATUS_TIMED_OUT);
}

TEST(Headless, CloseRequestIsThrownOnceFromAServiceCall) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.close_at(pc::clocks_from_ms(500));
  const int status = m.run_program(
      [](int, char**) -> int {
        try {
          for (;;) pc::kbhit();
        } catch (const pc::CloseRequest&) {
          // If the request were thrown a second time from this delay, the program would not get to
          // return 7.
          pc::delay(100);  // the program's own ending goes on undisturbed
          return 7;
        }
      },
      {});
  EXPECT_EQ(status, 7);
}

TEST(Headless, ScriptActionsAlsoRunInAWaitLoopThatPausesBetweenPolls) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.then_click(10, 10);
  const int status = m.run_program(
      [](int, char**) -> int {
        for (int i = 0; i < 1000; ++i) {
          pc::delay(40);
          regsIn.ax = 3;
          pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
          if (regsOut.bx == 1) return i;
        }
        return -1;
      },
      {});
  // The result is the number of the poll that saw the click. More than 5 and less than 20 polls,
  // 40 ms apart, put it between about 0.3 and 0.8 s: the script waits for a few polls before it
  // acts, but does not take a program that pauses for one that is busy.
  EXPECT_GT(status, 5);
  EXPECT_LT(status, 20);
}

TEST(Headless, NoScriptActionWhileTheProgramDoesNotPollForInput) {
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  bool ran = false;
  m.then([&ran](HeadlessMachine&) { ran = true; });
  m.run_program(
      [](int, char**) -> int {
        // Four seconds in all, far longer than the click needed in the test before, so the action
        // stays undone for want of polls and not of time.
        for (int i = 0; i < 100; ++i) pc::delay(40);  // an animation: no input polls
        return 0;
      },
      {});
  EXPECT_FALSE(ran);
}

TEST(Headless, ScreenThroughTheDacAsRgbAndPng) {
  TestFolder folder;
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  regsIn.ax = 0x13;
  pc::int86(pc::INT_VIDEO, &regsIn, &regsOut);
  pc::outportb(pc::PORT_DAC_WRITE_INDEX, 5);
  for (uint8_t v : {63, 32, 1}) pc::outportb(pc::PORT_DAC_DATA, v);
  pc::outportb(pc::PORT_DAC_WRITE_INDEX, 0);
  for (uint8_t v : {0, 0, 10}) pc::outportb(pc::PORT_DAC_DATA, v);
  m.pc().vga().memory()[0] = 5;
  m.pc().vga().memory()[199 * 320 + 319] = 5;
  // The first byte after the 64000 shown; the picture has to end before it, at 320 * 200 * 3 =
  // 192000 bytes.
  m.pc().vga().memory()[64000] = 5;  // beyond what is shown
  const std::vector<uint8_t> rgb = m.pc().vga().screen_rgb();
  ASSERT_EQ(rgb.size(), 192000u);
  // Six-bit components widened to eight bits, 63 to 255.
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6), (std::vector<uint8_t>{255, 130, 4, 0, 0, 40}));
  EXPECT_EQ(std::vector<uint8_t>(rgb.end() - 3, rgb.end()), (std::vector<uint8_t>{255, 130, 4}));

  ASSERT_TRUE(pc::save_screen_png(m.pc().vga(), folder / "screen.png"));
  png_image image{};
  // libpng's simplified reading needs a zeroed structure with the version set before the first
  // call.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (folder / "screen.png").string().c_str()));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  // Chosen between the two read calls: it decides what the second one delivers and how large
  // PNG_IMAGE_SIZE is.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
  EXPECT_EQ(read, rgb);
  // Missing folders are not created; the save reports failure.
  EXPECT_FALSE(pc::save_screen_png(m.pc().vga(), folder / "no" / "such" / "folder.png"));
}

namespace {

// Outlives a single run, so run_replay sets it to 0 before building the machine.
volatile int replayTicks = 0;
void replay_handler() {
  replayTicks = replayTicks + 1;
  pc::outportb(pc::PORT_PIC_COMMAND, pc::PIC_END_OF_INTERRUPT);
}

// Draws at every click, beeps, prints random numbers and runs a timer handler for a while.
int replay_program(int, char**) {
  regsIn.ax = 0x13;
  pc::int86(pc::INT_VIDEO, &regsIn, &regsOut);
  regsIn.ax = 0;
  pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
  regsIn.ax = 1;
  pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
  // The seed comes from the DOS clock, so two runs agree only if that clock starts and moves the
  // same way in both.
  pc::srand(static_cast<unsigned>(pc::time() & 0xFFFF));
  // A while under a fast timer handler, as the intro music runs.
  pc::disable();
  const FarVector saved = pc::getvect(pc::VECTOR_TIMER);
  pc::setvect(pc::VECTOR_TIMER, FarVector{replay_handler, nullptr});
  // 5000 interrupts at 66 clocks each take about 0.28 s, so this part is over before the first
  // timed mouse event at 500 ms.
  program_timer(66);
  pc::enable();
  while (replayTicks < 5000) pc::idle();
  pc::disable();
  pc::setvect(pc::VECTOR_TIMER, saved);
  program_timer(0);
  pc::enable();
  int last = 0;
  for (;;) {
    if (pc::kbhit() && pc::getch() == 27) break;
    regsIn.ax = 3;
    pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
    const int buttons = regsOut.bx, x = regsOut.cx / 2, y = regsOut.dx;
    if (buttons && !last) {
      // The pointer is hidden while the pixel is drawn. Otherwise its saved background would wipe
      // out the pixel when the pointer next moves, as the mouse test above shows.
      regsIn.ax = 2;
      pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
      pc::video_memory()[y * 320 + x] = static_cast<uint8_t>(pc::rand());
      regsIn.ax = 1;
      pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
      pc::sound(static_cast<uint16_t>(200 + pc::rand() % 2000));
      pc::delay(static_cast<uint16_t>(pc::rand() % 50));
      pc::nosound();
      pc::printf("%d %d %ld\n", x, y, static_cast<long>(pc::clock()));
    }
    last = buttons;
  }
  // The last random number is the status, so a run that drew more or fewer numbers than another
  // would most likely end with another status too.
  return pc::rand();
}

struct Replay {
  int status;
  std::string console;
  std::vector<uint8_t> screen;
  // The entries are flattened into rows of numbers, so two whole runs can be compared with ==.
  std::vector<std::vector<uint64_t>> trace, speaker;
  Clocks end;
};

Replay run_replay() {
  // Without this the second run would find 5000 ticks already counted, skip the wait under the
  // fast timer and differ from the first.
  replayTicks = 0;
  HeadlessMachine m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().trace().set_enabled(true);
  m.mouse_at(pc::clocks_from_ms(500), 300, 50, 0);
  m.mouse_screen_at(pc::clocks_from_ms(550), 20, 30, 1);
  m.mouse_screen_at(pc::clocks_from_ms(630), 20, 30, 0);
  m.then_click(100, 80);
  m.then_click(250, 190, pc::clocks_from_ms(40), 2);
  // This key is read by the program's loop and ignored; the loop ends at 27, the Esc at the end of
  // the script.
  m.then_key(pc::SC_A);
  m.then_click(5, 5);
  m.then_key(pc::SC_ESC);
  Replay r;
  r.status = m.run_program(replay_program, {});
  // The records are copied out here because the machine goes away when the function returns.
  r.console = m.pc().runtime().console_output();
  r.screen = m.pc().vga().screen_rgb();
  for (const TraceEntry& e : m.pc().trace().entries()) r.trace.push_back({e.kind, e.time, e.a, e.b, e.c, e.d, e.e});
  for (const pc::SpeakerState& s : m.pc().speaker().timeline()) {
    r.speaker.push_back({s.time, s.mode, s.count, s.loaded, s.gate, s.connected});
  }
  r.end = m.now();
  return r;
}

}  // namespace

TEST(Headless, TheSameTimelineGivesTheSameRun) {
  const Replay a = run_replay();
  const Replay b = run_replay();
  // One line for each click: the one at fixed times at 20, 30 and the three from the script.
  EXPECT_EQ(std::count(a.console.begin(), a.console.end(), '\n'), 4) << a.console;
  // These two limits make sure that the comparisons below are not between empty records.
  EXPECT_GT(a.speaker.size(), 8u);
  EXPECT_GT(a.trace.size(), 1000u);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.console, b.console);
  EXPECT_EQ(a.screen, b.screen);
  EXPECT_EQ(a.trace, b.trace);
  EXPECT_EQ(a.speaker, b.speaker);
  EXPECT_EQ(a.end, b.end);
}

namespace {
// A program that sounds many short tones, each followed by a wait.
int many_tones(int, char**) {
  // 2000 tones of 400 to 899 Hz, 3 ms apart, make six seconds. The silent millisecond after each
  // one is what lets the test tell them apart.
  for (int i = 0; i < 2000; ++i) {
    pc::sound(static_cast<uint16_t>(400 + i % 500));
    pc::delay(2);
    pc::nosound();
    pc::delay(1);
  }
  return 0;
}
}  // namespace

TEST(Headless, SpeakerHistoryIsKeptWholeOnlyWhenAskedFor) {
  HeadlessMachine recent;
  ASSERT_EQ(recent.run_program(many_tones, {}), 0);
  // The 2000 tones change the speaker's state thousands of times, so staying under 300 entries
  // means that the old ones were dropped during the run.
  EXPECT_LE(recent.pc().speaker().timeline().size(), 300u) << "a long run keeps only the recent past";

  HeadlessMachine whole{pc::SpeakerHistory::WHOLE_RUN};
  ASSERT_EQ(whole.run_program(many_tones, {}), 0);
  const auto changes = whole.pc().speaker().changes(0, whole.now());
  size_t tones = 0;
  // A tone begins where the level leaves 0. Inside a tone it swings between 1 and -1 without a
  // stop at 0, so each tone is counted once.
  for (size_t i = 1; i < changes.size(); ++i) tones += changes[i - 1].level == 0 && changes[i].level != 0;
  EXPECT_EQ(tones, 2000u) << "the whole run, every tone from the first";
}
