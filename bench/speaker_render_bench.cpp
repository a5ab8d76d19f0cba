// CPU cost of rendering one second of speaker sound (goal: under 5 ms), for a 1000 Hz tone, the
// pulse-width intro music (about 36000 level changes a second) and silence. Each iteration
// renders the next second of one long stream, in pieces as an audio device asks for them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/speaker_render.h"

namespace {

using pc::Clocks;
using pc::LevelChange;
using pc::PIT_HZ;

// One second of a mode-3 square wave with `count`, speaker on.
std::vector<LevelChange> tone_second(uint32_t count) {
  std::vector<LevelChange> out;
  for (Clocks t = 0; t < PIT_HZ; t += count) {
    out.push_back({t, 1});
    if (t + (count + 1) / 2 < PIT_HZ) out.push_back({t + (count + 1) / 2, -1});
  }
  return out;
}

// One second of the music's pulses: a count every 66 clocks, each sample of a 440 Hz sine
// (6026 per second) written three times; low for `count` clocks after each write.
std::vector<LevelChange> music_second() {
  std::vector<LevelChange> out;
  int8_t level = 0;
  auto set = [&](Clocks t, int8_t v) {
    if (v != level) out.push_back({t, v});
    level = v;
  };
  for (Clocks i = 0; i * 66 < PIT_HZ; ++i) {
    const double sample = std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i / 3) * 198 / PIT_HZ);
    const Clocks count = static_cast<Clocks>(33 + std::lround(30 * sample));
    set(i * 66, -1);
    if (count > 0 && count < 66) set(i * 66 + count, 1);
  }
  return out;
}

void render_seconds(benchmark::State& state, const std::vector<LevelChange>& second) {
  const int rate = 48000;
  const Clocks piece = PIT_HZ * static_cast<Clocks>(state.range(0)) / 1000;  // ms per device request
  pc::SpeakerStream stream(rate);
  std::vector<float> out;
  out.reserve(rate + 1024);
  Clocks begin = 0;
  for (auto _ : state) {
    out.clear();
    size_t next = 0;
    for (Clocks t = begin + piece; t <= begin + PIT_HZ; t += piece) {
      while (next < second.size() && begin + second[next].time < t) {
        stream.add({begin + second[next].time, second[next].level});
        ++next;
      }
      stream.render_until(std::min(t, begin + PIT_HZ), out);
    }
    for (; next < second.size(); ++next) stream.add({begin + second[next].time, second[next].level});
    stream.render_until(begin + PIT_HZ, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    begin += PIT_HZ;
  }
  state.counters["changes_per_second"] = static_cast<double>(second.size());
  state.counters["samples"] = static_cast<double>(out.size());
}

void BM_Tone1000Hz(benchmark::State& state) { render_seconds(state, tone_second(1193)); }
void BM_PulseWidthMusic(benchmark::State& state) { render_seconds(state, music_second()); }
void BM_Silence(benchmark::State& state) { render_seconds(state, {}); }

// Argument: length of one piece in ms (10 ms, as an audio callback; 1000 ms, as a WAV render).
BENCHMARK(BM_Tone1000Hz)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PulseWidthMusic)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Silence)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
