// Pieces of test programs that take over the timer: a replacement handler of the timer vector
// that counts its calls (with or without its end of interrupt), and channel 0 set to a divisor.
#pragma once

#include <cstdint>

namespace pctest {

// Calls of the handlers below since the count was last set to 0.
extern volatile int handlerCalls;
// Counts the call and sends the end of interrupt.
void counting_handler();
// Counts the call and leaves the line in service.
void handler_without_eoi();
// Channel 0 as a rate generator of `divisor` clocks (0 stands for 65536), low then high byte.
void program_timer(uint16_t divisor);

}  // namespace pctest
