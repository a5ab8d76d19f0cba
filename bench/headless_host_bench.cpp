// How fast the headless host runs: virtual time per CPU time.
#include <benchmark/benchmark.h>

#include "platform/headless_host.h"

namespace {

volatile int handlerTicks = 0;
void fast_handler() {
  handlerTicks = handlerTicks + 1;
  pc::outportb(pc::PORT_PIT_CHANNEL2, 30);
  (void)pc::inportb(pc::PORT_KEYBOARD_DATA);
  pc::outportb(pc::PORT_PIT_CHANNEL1, 33);
  pc::outportb(pc::PORT_PIC_COMMAND, pc::PIC_END_OF_INTERRUPT);
}

// A virtual minute of a main loop that polls the keyboard, the mouse and the clock.
void IdleMinute(benchmark::State& state) {
  for (auto _ : state) {
    pc::HeadlessHost m;
    const pc::Clocks end = 60ull * pc::PIT_HZ;
    while (m.now() < end) {
      pc::kbhit();
      pc::regsIn.ax = 3;
      pc::int86(pc::INT_MOUSE, &pc::regsIn, &pc::regsOut);
      benchmark::DoNotOptimize(pc::clock());
    }
  }
  state.counters["virtual_s_per_cpu_s"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(IdleMinute)->Unit(benchmark::kMillisecond);

// A virtual minute with a timer handler at 18078 a second, as the intro music installs it.
void FastHandlerMinute(benchmark::State& state) {
  for (auto _ : state) {
    pc::HeadlessHost m;
    pc::disable();
    pc::setvect(pc::VECTOR_TIMER, pc::FarVector{fast_handler, nullptr});
    pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(0, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE));
    pc::outportb(pc::PORT_PIT_CHANNEL0, 66);
    pc::outportb(pc::PORT_PIT_CHANNEL0, 0);
    pc::outportb(pc::PORT_PIC_MASK, pc::pic_mask_all_but(pc::IRQ_TIMER));
    pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(2, pc::PIT_LOW_BYTE, pc::PIT_ONE_SHOT));
    pc::outportb(pc::PORT_SPEAKER_GATE, pc::inportb(pc::PORT_SPEAKER_GATE) | pc::SPEAKER_ON);
    pc::enable();
    const pc::Clocks end = 60ull * pc::PIT_HZ;
    while (m.now() < end) pc::idle();
  }
  state.counters["virtual_s_per_cpu_s"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(FastHandlerMinute)->Unit(benchmark::kMillisecond);

}  // namespace
