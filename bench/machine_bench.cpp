// How fast the headless machine runs: virtual time per CPU time.
#include <benchmark/benchmark.h>

#include "platform/headless.h"

namespace {

volatile int handlerTicks = 0;
void fast_handler() {
  handlerTicks = handlerTicks + 1;
  pc::outportb(0x42, 30);
  (void)pc::inportb(0x60);
  pc::outportb(0x41, 33);
  pc::outportb(0x20, 0x20);
}

// A virtual minute of a main loop that polls the keyboard, the mouse and the clock.
void IdleMinute(benchmark::State& state) {
  for (auto _ : state) {
    pc::HeadlessMachine m;
    const pc::Clocks end = 60ull * pc::PIT_HZ;
    while (m.now() < end) {
      pc::kbhit();
      pc::regsIn.ax = 3;
      pc::int86(0x33, &pc::regsIn, &pc::regsOut);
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
    pc::HeadlessMachine m;
    pc::disable();
    pc::setvect(8, pc::FarVector{fast_handler, nullptr});
    pc::outportb(0x43, 0x36);
    pc::outportb(0x40, 66);
    pc::outportb(0x40, 0);
    pc::outportb(0x21, 0xFE);
    pc::outportb(0x43, 0x90);
    pc::outportb(0x61, pc::inportb(0x61) | 3);
    pc::enable();
    const pc::Clocks end = 60ull * pc::PIT_HZ;
    while (m.now() < end) pc::idle();
  }
  state.counters["virtual_s_per_cpu_s"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(FastHandlerMinute)->Unit(benchmark::kMillisecond);

}  // namespace
