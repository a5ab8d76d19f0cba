// CPU cost of single service calls on the headless host, the calls the game makes most: a DAC
// write with its pause (the fades), the busy-wait turn of the intro music, a clock poll, a heap
// block taken and given back (every sprite drawn), a tone switched on and off. Virtual time runs
// on as in a game, with the clock's interrupts delivered.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/headless_host.h"
#include "platform/pc.h"

namespace {

// CPU seconds per service call (shown with an SI prefix: 30n is 30 ns).
void report_calls(benchmark::State& state, int callsPerIteration) {
  state.counters["s_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * callsPerIteration,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The four port writes and three pauses of one DAC entry, as the fades write them.
void DacEntry(benchmark::State& state) {
  pc::HeadlessHost m;
  m.set_time_limit(UINT64_MAX);
  uint8_t index = 0;
  for (auto _ : state) {
    pc::outportb(pc::PORT_DAC_WRITE_INDEX, index++);
    pc::delay(0);
    pc::outportb(pc::PORT_DAC_DATA, 10);
    pc::delay(0);
    pc::outportb(pc::PORT_DAC_DATA, 20);
    pc::delay(0);
    pc::outportb(pc::PORT_DAC_DATA, 30);
  }
  report_calls(state, 7);
}
BENCHMARK(DacEntry);

void Idle(benchmark::State& state) {
  pc::HeadlessHost m;
  m.set_time_limit(UINT64_MAX);
  for (auto _ : state) pc::idle();
  report_calls(state, 1);
}
BENCHMARK(Idle);

void ClockPoll(benchmark::State& state) {
  pc::HeadlessHost m;
  m.set_time_limit(UINT64_MAX);
  for (auto _ : state) benchmark::DoNotOptimize(pc::clock());
  report_calls(state, 1);
}
BENCHMARK(ClockPoll);

// A sprite's work block.
void MallocFree(benchmark::State& state) {
  pc::HeadlessHost m;
  m.set_time_limit(UINT64_MAX);
  for (auto _ : state) pc::free(pc::malloc(480));
  report_calls(state, 2);
}
BENCHMARK(MallocFree);

// One tone of a rattle: sound() is four port accesses, then a random number and a pause.
void RattleTone(benchmark::State& state) {
  pc::HeadlessHost m;
  m.set_time_limit(UINT64_MAX);
  for (auto _ : state) {
    pc::sound(static_cast<uint16_t>(200 + pc::rand() % 338));
    pc::delay(static_cast<uint16_t>(pc::rand() % 2));
    m.pc().speaker().forget_before(m.now());
  }
  report_calls(state, 7);
}
BENCHMARK(RattleTone);

}  // namespace
