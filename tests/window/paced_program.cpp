#include "paced_program.h"

#include <cstdio>
#include <sstream>

#include "platform/pc.h"
#include "platform/virtual_pc.h"

namespace {

unsigned long long now() { return static_cast<unsigned long long>(pc::VirtualPc::current().now()); }

volatile int interrupts = 0;
volatile bool escSeen = false;

void fast_handler() {
  interrupts = interrupts + 1;
  if (pc::inportb(0x60) == 1) escSeen = true;
  pc::outportb(0x20, 0x20);
}

void program_channel0(uint16_t divisor) {
  pc::outportb(0x43, 0x36);
  pc::outportb(0x40, static_cast<uint8_t>(divisor & 0xFF));
  pc::outportb(0x40, static_cast<uint8_t>(divisor >> 8));
}

void fast_timer() {
  pc::printf("fast start at %llu\n", now());
  interrupts = 0;
  escSeen = false;
  pc::disable();
  const pc::FarVector saved = pc::getvect(8);
  pc::setvect(8, pc::FarVector{fast_handler, nullptr});
  program_channel0(66);
  pc::enable();
  long polls = 0;
  while (interrupts < 18078 && !escSeen) {
    pc::idle();
    ++polls;
  }
  pc::disable();
  pc::setvect(8, saved);
  program_channel0(0);
  pc::enable();
  pc::printf("fast end: %d interrupts, %ld polls, esc %d at %llu\n", interrupts, polls, escSeen ? 1 : 0, now());
}

}  // namespace

int paced_program_main(int, char**) {
  pc::regsIn.ax = 0x13;
  pc::int86(0x10, &pc::regsIn, &pc::regsOut);
  pc::regsIn.ax = 0;
  pc::int86(0x33, &pc::regsIn, &pc::regsOut);
  pc::regsIn.ax = 1;
  pc::int86(0x33, &pc::regsIn, &pc::regsOut);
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
    const int port = pc::inportb(0x60);
    if (port != lastPort) pc::printf("port60 %d at %llu\n", port, now());
    lastPort = port;
    pc::regsIn.ax = 3;
    pc::int86(0x33, &pc::regsIn, &pc::regsOut);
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
  pc::regsIn.ax = 0x03;
  pc::int86(0x10, &pc::regsIn, &pc::regsOut);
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
