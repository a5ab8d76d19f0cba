// The keyboard: the controller, port 60h and the BIOS buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pic.h"
#include "platform/pc/scheduler.h"

using pc::HeadlessHost;

TEST(Keyboard, KeysReachTheBiosBufferOnlyWhileLine1IsUnmasked) {
  HeadlessHost m;
  pc::outportb(pc::PORT_PIC_MASK, 0x02);
  m.pc().input_key_press(pc::SC_A);
  m.pc().input_key_release(pc::SC_A);
  pc::delay(50);
  EXPECT_EQ(pc::kbhit(), 0);
  EXPECT_EQ(m.pc().keyboard().buffered(), 0u) << "the controller holds the scan code";
  pc::outportb(pc::PORT_PIC_MASK, 0x00);
  pc::delay(50);
  EXPECT_EQ(pc::kbhit(), 1);
  EXPECT_EQ(pc::getch(), 'a');
  EXPECT_EQ(pc::kbhit(), 0);

  m.pc().input_key_press(pc::SC_ESC);
  m.pc().input_key_release(pc::SC_ESC);
  m.pc().input_key_press(pc::SC_UP);
  m.pc().input_key_release(pc::SC_UP);
  pc::delay(50);
  EXPECT_EQ(pc::getch(), 27);
  EXPECT_EQ(pc::getch(), 0);
  EXPECT_EQ(pc::getch(), 0x48);
  EXPECT_EQ(pc::kbhit(), 0);

  // Shift, Ctrl and Alt, the right-hand ones too, give no character; Shift changes the next one.
  for (uint16_t key : {0x2A, 0x1D, 0x38, 0xE01D, 0xE038}) {
    m.pc().input_key_press(key);
    m.pc().input_key_release(key);
  }
  m.pc().input_key_press(pc::SC_RIGHT_SHIFT);
  m.pc().input_key_press(pc::SC_M);
  m.pc().input_key_release(pc::SC_M);
  m.pc().input_key_release(pc::SC_RIGHT_SHIFT);
  pc::delay(50);
  EXPECT_EQ(m.pc().keyboard().buffered(), 1u);
  EXPECT_EQ(pc::getch(), 'M');
  EXPECT_EQ(pc::inportb(pc::PORT_KEYBOARD_DATA), pc::SC_RIGHT_SHIFT | pc::SCAN_BREAK) << "port 60h holds the last scan code";
}

TEST(Keyboard, KeysReachTheBiosBufferWhileTheProgramWaits) {
  HeadlessHost m;
  m.key_at(pc::clocks_from_ms(100), pc::SC_A);
  m.key_at(pc::clocks_from_ms(300), pc::SC_UP);
  m.key_at(pc::clocks_from_ms(500), pc::SC_ESC);
  pc::delay(1000);
  EXPECT_EQ(m.pc().keyboard().buffered(), 3u) << "all three keys, in the one wait";
  EXPECT_EQ(pc::getch(), 'a');
  EXPECT_EQ(pc::getch(), 0);
  EXPECT_EQ(pc::getch(), 0x48);
  EXPECT_EQ(pc::getch(), 27);
}

// The keyboard controller built alone, with its interrupt controller and a scheduler that runs
// both after every step: each scan code is passed on once the last one has been read, and a code
// ready to pass on is due at the next clock.
TEST(Keyboard, AloneItsControllerPassesOnEachScanCodeOnceTheLastIsRead) {
  pc::Pic pic;
  pc::Keyboard keyboard(pic);
  pc::Scheduler scheduler;
  scheduler.add_source(pic);
  scheduler.add_source(keyboard);
  scheduler.step_every_call(false);
  std::vector<uint8_t> handled;
  pic.attach(pc::IRQ_KEYBOARD, [&] { handled.push_back(keyboard.port_in(pc::PORT_KEYBOARD_DATA)); });
  keyboard.receive(0x1E);
  keyboard.receive(0x9E);
  EXPECT_TRUE(handled.empty());
  scheduler.advance_to(5);
  EXPECT_EQ(handled, (std::vector<uint8_t>{0x1E, 0x9E})) << "the second right after the first was read";
  EXPECT_TRUE(scheduler.nothing_due());

  // Line 1 masked: the program reads port 60h itself; the next code is due at the next clock.
  pic.port_out(pc::PORT_PIC_MASK, 0x02);
  keyboard.receive(0x1F);
  keyboard.receive(0x9F);
  scheduler.end_quiet_time();
  EXPECT_EQ(scheduler.next_event_time(), pc::NEVER) << "the first waits in port 60h, unread";
  EXPECT_EQ(keyboard.port_in(pc::PORT_KEYBOARD_DATA), 0x1F);
  EXPECT_EQ(scheduler.next_event_time(), 6u);
  scheduler.advance_to(5);
  EXPECT_EQ(keyboard.port_in(pc::PORT_KEYBOARD_DATA), 0x9F);
  EXPECT_EQ(handled.size(), 2u) << "the handler saw neither";
}
