#include "paced_program.h"

#include <cstdio>
#include <sstream>

#include "platform/pc.h"
#include "platform/virtual_pc.h"

namespace {

unsigned long long now() { return static_cast<unsigned long long>(pc::VirtualPc::current().now()); }

constexpr uint8_t ESC_MAKE = 0x01;  // Esc's scan code
constexpr uint16_t FAST_DIVISOR = 66;  // 18078 interrupts a second, as the intro music

volatile int interrupts = 0;
volatile bool escSeen = false;

void fast_handler() {
  interrupts = interrupts + 1;
  if (pc::inportb(pc::PORT_KEYBOARD_DATA) == ESC_MAKE) escSeen = true;
  pc::outportb(pc::PORT_PIC_COMMAND, pc::PIC_END_OF_INTERRUPT);
}

void program_channel0(uint16_t divisor) {
  pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(0, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE));
  pc::outportb(pc::PORT_PIT_CHANNEL0, static_cast<uint8_t>(divisor & 0xFF));
  pc::outportb(pc::PORT_PIT_CHANNEL0, static_cast<uint8_t>(divisor >> 8));
}

void fast_timer() {
  pc::printf("fast start at %llu\n", now());
  interrupts = 0;
  escSeen = false;
  pc::disable();
  const pc::FarVector saved = pc::getvect(pc::VECTOR_TIMER);
  pc::setvect(pc::VECTOR_TIMER, pc::FarVector{fast_handler, nullptr});
  program_channel0(FAST_DIVISOR);
  pc::enable();
  long polls = 0;
  while (interrupts < 18078 && !escSeen) {
    pc::idle();
    ++polls;
  }
  pc::disable();
  pc::setvect(pc::VECTOR_TIMER, saved);
  program_channel0(0);
  pc::enable();
  pc::printf("fast end: %d interrupts, %ld polls, esc %d at %llu\n", interrupts, polls, escSeen ? 1 : 0, now());
}

}  // namespace

int paced_program_main(int, char**) {
  pc::regsIn.ax = pc::MODE_13H;
  pc::int86(pc::INT_VIDEO, &pc::regsIn, &pc::regsOut);
  pc::regsIn.ax = pc::MOUSE_RESET;
  pc::int86(pc::INT_MOUSE, &pc::regsIn, &pc::regsOut);
  pc::regsIn.ax = pc::MOUSE_SHOW;
  pc::int86(pc::INT_MOUSE, &pc::regsIn, &pc::regsOut);
  pc::printf("ready at %llu\n", now());
  int lastX = -1, lastY = -1, lastButtons = -1, lastPort = -1;
  int32_t lastTick = pc::clock();
  long polls = 0;
  for (;;) {
    ++polls;
    const int32_t tick = pc::clock();
    if (tick != lastTick) {
      pc::printf("tick %ld: %ld polls at %llu\n", static_cast<long>(tick), polls, now());
      lastTick = tick;
      polls = 0;
    }
    const int port = pc::inportb(pc::PORT_KEYBOARD_DATA);
    if (port != lastPort) pc::printf("port60 %d at %llu\n", port, now());
    lastPort = port;
    pc::regsIn.ax = pc::MOUSE_STATUS;
    pc::int86(pc::INT_MOUSE, &pc::regsIn, &pc::regsOut);
    const int x = pc::regsOut.cx, y = pc::regsOut.dx, b = pc::regsOut.bx;
    if (x != lastX || y != lastY || b != lastButtons) pc::printf("mouse %d %d %d at %llu\n", x, y, b, now());
    lastX = x, lastY = y, lastButtons = b;
    if (!pc::kbhit()) continue;
    const int c = pc::getch();
    pc::printf("key %d at %llu\n", c, now());
    if (c == 27) break;
    if (c == 'w') {
      pc::delay(300);
      pc::printf("waited at %llu\n", now());
    }
    if (c == 'm') fast_timer();
  }
  pc::regsIn.ax = pc::MODE_TEXT;
  pc::int86(pc::INT_VIDEO, &pc::regsIn, &pc::regsOut);
  pc::printf("bye at %llu\n", now());
  return 0;
}

std::string input_log_text(const std::vector<pc::InputQueue::Delivery>& log) {
  std::ostringstream out;
  for (const auto& d : log) {
    out << d.at << ' ' << static_cast<int>(d.kind) << ' ' << d.x << ' ' << d.y << ' ' << d.buttons << ' ' << d.key
        << '\n';
  }
  return out.str();
}

std::vector<pc::InputQueue::Delivery> input_log_from_text(const std::string& text) {
  std::vector<pc::InputQueue::Delivery> log;
  std::istringstream in(text);
  pc::InputQueue::Delivery d{};
  int kind = 0;
  while (in >> d.at >> kind >> d.x >> d.y >> d.buttons >> d.key) {
    d.kind = static_cast<pc::InputQueue::Delivery::Kind>(kind);
    log.push_back(d);
  }
  return log;
}
