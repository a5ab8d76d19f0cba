/*
 * Interrupt handlers that share one call counter, and the port writes that set the timer's rate.
 */
#include "support/timer_programs.h"

#include "platform/pc.h"

namespace pctest {

volatile int handlerCalls = 0;

namespace {
void count_call() { handlerCalls = handlerCalls + 1; }
}  // namespace

void counting_handler() {
  count_call();
  pc::outportb(pc::PORT_PIC_COMMAND, pc::PIC_END_OF_INTERRUPT);
}

void handler_without_eoi() { count_call(); }

void program_timer(uint16_t divisor) {
  pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(0, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE));
  // Divisor 1193 (04A9h) goes out as A9h, then 04h, the order the mode byte announced.
  pc::outportb(pc::PORT_PIT_CHANNEL0, divisor & 0xFF);
  pc::outportb(pc::PORT_PIT_CHANNEL0, divisor >> 8);
}

}  // namespace pctest
