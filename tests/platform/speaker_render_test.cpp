// The speaker renderer: band-limited tones, the pulse-width music, clicks, streaming, WAV files.
#include "platform/export/export.h"
#include "platform/speaker_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"
#include "support/test_folder.h"

namespace {

using pc::Clocks;
using pc::LevelChange;
using pc::PIT_HZ;

constexpr Clocks SECOND = PIT_HZ;
constexpr Clocks PWM_PERIOD = 66;  // clocks between two writes of the music's handler

// ---- sources of level changes, as the timer produces them ----

// Channel 2 in mode 3 with `count`, speaker on over [from, to): high for (count + 1) / 2 clocks,
// low for the rest of each period, starting high; silence (level 0) from `to` on.
std::vector<LevelChange> square_wave(uint32_t count, Clocks from, Clocks to) {
  std::vector<LevelChange> out;
  const Clocks high = (count + 1) / 2;
  for (Clocks t = from; t < to; t += count) {
    out.push_back({t, 1});
    if (t + high < to) out.push_back({t + high, -1});
  }
  out.push_back({to, 0});
  return out;
}

// The music's pulse-width playback from `from` on: one count written every 66 clocks; after
// each write the output is low for `count` clocks, then high until the next write (a count of 0,
// or one that does not run out before the next write, keeps it low for the whole period).
std::vector<LevelChange> pulse_width(const std::vector<int>& counts, Clocks from) {
  std::vector<LevelChange> out;
  int8_t level = 0;
  auto set = [&](Clocks t, int8_t v) {
    if (v != level) out.push_back({t, v});
    level = v;
  };
  for (size_t i = 0; i < counts.size(); ++i) {
    const Clocks t = from + i * PWM_PERIOD;
    set(t, -1);
    const int c = counts[i];
    if (c > 0 && static_cast<Clocks>(c) < PWM_PERIOD) set(t + c, 1);
  }
  set(from + counts.size() * PWM_PERIOD, 0);
  return out;
}

// Counts of a sine of `hz` sampled at 1193182 / 198 per second (each sample written three times),
// centred on half the period with the given swing, for `seconds`.
std::vector<int> pwm_sine(double hz, int swing, double seconds) {
  const double sampleRate = static_cast<double>(PIT_HZ) / (3 * PWM_PERIOD);
  const size_t samples = static_cast<size_t>(seconds * sampleRate);
  std::vector<int> counts;
  for (size_t i = 0; i < samples; ++i) {
    const int v = 33 + static_cast<int>(std::lround(swing * std::sin(2 * std::numbers::pi * hz * i / sampleRate)));
    counts.insert(counts.end(), 3, v);
  }
  return counts;
}

std::vector<float> render(const std::vector<LevelChange>& changes, int rate, Clocks until) {
  pc::SpeakerStream stream(rate);
  for (const LevelChange& c : changes) stream.add(c);
  std::vector<float> out;
  stream.render_until(until, out);
  return out;
}

uint64_t samples_before(Clocks t, int rate) {
  // All n with n / rate < t / PIT_HZ.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(t) * static_cast<unsigned>(rate);
  return static_cast<uint64_t>((scaled + PIT_HZ - 1) / PIT_HZ);
}

// ---- spectrum: radix-2 FFT of a Blackman-Harris windowed stretch, magnitudes in dB ----

struct Spectrum {
  std::vector<double> db;
  double binHz;
  double at(double hz) const { return db[static_cast<size_t>(std::lround(hz / binHz))]; }
  // Strongest bin within [lo, hi] Hz, and its frequency.
  std::pair<double, double> max_in(double lo, double hi) const {
    double best = -1e9, f = 0;
    for (size_t i = static_cast<size_t>(std::max(1.0, std::ceil(lo / binHz))); i < db.size() && i * binHz <= hi; ++i)
      if (db[i] > best) best = db[i], f = i * binHz;
    return {best, f};
  }
};

// Analyses the largest power of two of samples up to 1.3 s (0.73 Hz bins at 48 kHz).
Spectrum spectrum(const std::vector<float>& x, size_t offset, int rate) {
  size_t n = 1;
  while (2 * n <= static_cast<size_t>(1.3 * rate)) n *= 2;
  EXPECT_GE(x.size(), offset + n) << "too few samples to analyse";
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n && offset + i < x.size(); ++i) {
    const double p = 2 * std::numbers::pi * i / (n - 1);
    const double w = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
    a[i] = x[offset + i] * w;
  }
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / len);
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  Spectrum s{std::vector<double>(n / 2), static_cast<double>(rate) / n};
  for (size_t i = 0; i < n / 2; ++i) s.db[i] = 20 * std::log10(std::abs(a[i]) + 1e-300);
  return s;
}

// The strongest component that is not a harmonic of f0 (nor within `guard` Hz of one).
std::pair<double, double> strongest_non_harmonic(const Spectrum& s, double f0, double guard) {
  double best = -1e9, f = 0;
  for (size_t i = 1; i < s.db.size(); ++i) {
    const double hz = i * s.binHz;
    const double k = std::round(hz / f0);
    if (std::fabs(hz - k * f0) <= guard) continue;
    if (s.db[i] > best) best = s.db[i], f = hz;
  }
  return {best, f};
}

float peak(const std::vector<float>& x, size_t from, size_t to) {
  float p = 0;
  for (size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

// ---- tones ----

struct ToneCase {
  uint32_t count;
  int rate;
};

class SquareTone : public testing::TestWithParam<ToneCase> {};

TEST_P(SquareTone, PeaksAtItsPitchWithAliasesFiftyDecibelsDown) {
  const auto [count, rate] = GetParam();
  const double f0 = static_cast<double>(PIT_HZ) / count;
  const auto out = render(square_wave(count, 0, 2 * SECOND), rate, 2 * SECOND);
  const Spectrum s = spectrum(out, static_cast<size_t>(rate / 10), rate);
  const auto [top, topHz] = s.max_in(10, rate / 2.0);
  EXPECT_NEAR(topHz, f0, 1.5 * s.binHz);
  const auto [alias, aliasHz] = strongest_non_harmonic(s, f0, 6.0);
  RecordProperty("alias_db_down", std::to_string(top - alias));
  RecordProperty("alias_hz", std::to_string(aliasHz));
  EXPECT_LE(alias, top - 50) << "alias at " << aliasHz << " Hz, " << top - alias << " dB down";
}

INSTANTIATE_TEST_SUITE_P(Pitches, SquareTone,
                         testing::Values(ToneCase{1193, 48000},   // sound(1000)
                                         ToneCase{1193, 44100}, ToneCase{1193, 22050},
                                         ToneCase{398, 48000},    // 3 kHz
                                         ToneCase{778, 48000},    // 1533 Hz, the rattle's top
                                         ToneCase{5966, 48000}),  // 200 Hz
                         [](const auto& info) {
                           return "count" + std::to_string(info.param.count) + "_" + std::to_string(info.param.rate);
                         });

TEST(SpeakerStream, FullSquareWavePeaksAroundHalfScale) {
  const auto out = render(square_wave(1193, 0, SECOND), 48000, SECOND);
  const float p = peak(out, 4800, out.size());
  EXPECT_GT(p, 0.4f);
  EXPECT_LT(p, 0.6f);
}

TEST(SpeakerStream, StaysWithinFullScaleForTheLowestTone) {
  // Count 65536 (18.2 Hz): the DC removal makes each edge start from near zero.
  const auto out = render(square_wave(65536, 0, 2 * SECOND), 48000, 2 * SECOND);
  const float p = peak(out, 0, out.size());
  EXPECT_LT(p, 0.99f);
  EXPECT_GT(p, 0.4f);
}

TEST(SpeakerStream, SilenceIsExactZero) {
  pc::SpeakerStream stream(48000);
  std::vector<float> out;
  stream.render_until(SECOND, out);
  ASSERT_EQ(out.size(), 48000u);
  EXPECT_EQ(peak(out, 0, out.size()), 0.0f);
  // After a tone, the output settles back to exact zero (no lingering denormal tail).
  for (const LevelChange& c : square_wave(1193, SECOND, SECOND + SECOND / 10)) stream.add(c);
  stream.render_until(4 * SECOND, out);
  EXPECT_GT(peak(out, 48000, 48000 + 4800), 0.4f);
  EXPECT_EQ(peak(out, 3 * 48000, out.size()), 0.0f);
}

// ---- the pulse-width music ----

class PulseWidthMusic : public testing::TestWithParam<int> {};

TEST_P(PulseWidthMusic, ASampledSineComesOutWithItsCarrierFortyDecibelsDown) {
  const int rate = GetParam();
  const auto out = render(pulse_width(pwm_sine(440, 30, 1.8), 0), rate, 2 * SECOND);
  const Spectrum s = spectrum(out, static_cast<size_t>(rate / 10), rate);
  const auto [top, topHz] = s.max_in(10, rate / 2.0);
  EXPECT_NEAR(topHz, 440, 1.5 * s.binHz);
  // The carrier; at low rates, where it would fold back into the band.
  const double carrier = static_cast<double>(PIT_HZ) / PWM_PERIOD;
  const bool inBand = carrier < rate / 2.0;
  const double seen = inBand ? carrier : rate - carrier;
  const auto [car, carHz] = s.max_in(seen - 20, seen + 20);
  RecordProperty("carrier_db_down", std::to_string(top - car));
  EXPECT_LE(car, top - 40) << "carrier at " << carHz << " Hz, " << top - car << " dB down";
  if (inBand) {
    // With its sidebands.
    const auto [band, bandHz] = s.max_in(carrier - 1000, carrier + 1000);
    RecordProperty("carrier_band_db_down", std::to_string(top - band));
    EXPECT_LE(band, top - 40) << "carrier band peaks at " << bandHz << " Hz, " << top - band << " dB down";
  }
  // The music is loud enough to hear.
  EXPECT_GT(peak(out, rate / 10, out.size()), 0.2f);
}

INSTANTIATE_TEST_SUITE_P(Rates, PulseWidthMusic, testing::Values(48000, 44100, 22050));

// Amplitude and phase of the `hz` component of x (least squares over whole cycles).
std::complex<double> component_at(const std::vector<float>& x, size_t from, size_t n, double hz, int rate) {
  std::complex<double> sum = 0;
  for (size_t i = from; i < from + n; ++i) sum += static_cast<double>(x[i]) * std::polar(1.0, -2 * std::numbers::pi * hz * i / rate);
  return sum * (2.0 / static_cast<double>(n));
}

TEST(SpeakerStream, PulseWidthMusicHasTheRightLevelPolarityAndDelay) {
  // The music's level is the mean of its pulses: low for count / 66 of each period, so a count
  // swinging by s around 33 gives a swing of s / 33 of a full level, with a higher count lower.
  constexpr int RATE = 48000;
  constexpr double HZ = 440;
  const size_t from = RATE / 5, n = RATE;  // 440 whole cycles
  const auto loud = render(pulse_width(pwm_sine(HZ, 30, 1.5), 0), RATE, 3 * SECOND / 2);
  const auto quiet = render(pulse_width(pwm_sine(HZ, 10, 1.5), 0), RATE, 3 * SECOND / 2);
  const std::complex<double> a = component_at(loud, from, n, HZ, RATE);
  const std::complex<double> b = component_at(quiet, from, n, HZ, RATE);
  // Linear: three times the swing, three times the output.
  EXPECT_NEAR(std::abs(a) / std::abs(b), 3.0, 0.05);
  // Against a full square wave's level (its peak about 0.5).
  const auto square = render(square_wave(1193, 0, SECOND), RATE, SECOND);
  const float full = peak(square, RATE / 10, square.size());
  EXPECT_GT(std::abs(a), 0.6 * full * 30 / 33);
  EXPECT_LT(std::abs(a), 1.0 * full * 30 / 33);
  // The counts are a sine; the output is the inverted sine, less than a millisecond late
  // (-sin(w (t - d)) = cos(w t - w d + pi / 2), whose component has the angle pi / 2 - w d).
  const double lateBy = std::fmod(std::numbers::pi / 2 - std::arg(a) + 4 * std::numbers::pi, 2 * std::numbers::pi) /
                        (2 * std::numbers::pi * HZ);
  RecordProperty("late_by_us", std::to_string(lateBy * 1e6));
  RecordProperty("gain_ratio", std::to_string(std::abs(a) / std::abs(b)));
  RecordProperty("level", std::to_string(std::abs(a)));
  EXPECT_GT(lateBy, 0.0);
  EXPECT_LT(lateBy, 0.001);
  // Apart from the 440 Hz tone there is little: what is left after removing it is far smaller.
  double rest = 0, total = 0;
  for (size_t i = from; i < from + n; ++i) {
    const double tone = std::real(a * std::polar(1.0, 2 * std::numbers::pi * HZ * i / RATE));
    rest += (loud[i] - tone) * (loud[i] - tone);
    total += static_cast<double>(loud[i]) * loud[i];
  }
  RecordProperty("rest_fraction", std::to_string(rest / total));
  EXPECT_LT(rest, 0.1 * total);
}

TEST(SpeakerStream, LongMusicDoesNotDrift) {
  // Half a minute of the music, a thousandth of a second at a time as the window's audio asks
  // for it: no offset builds up, and the silence afterwards is exact.
  const auto changes = pulse_width(pwm_sine(440, 30, 30.0), 0);
  pc::SpeakerStream stream(48000);
  std::vector<float> out;
  size_t next = 0;
  const Clocks end = 31 * SECOND + SECOND / 2;
  for (Clocks t = 0; t < end;) {
    t = std::min(end, t + SECOND / 1000);
    while (next < changes.size() && changes[next].time < t) stream.add(changes[next++]);
    stream.render_until(t, out);
  }
  ASSERT_EQ(out.size(), samples_before(end, 48000));
  double sum = 0;
  for (size_t i = 29 * 48000; i < 30 * 48000; ++i) sum += out[i];
  EXPECT_LT(std::fabs(sum / 48000), 1e-3);
  EXPECT_GT(peak(out, 29 * 48000, 30 * 48000), 0.3f);
  EXPECT_EQ(peak(out, 31 * 48000, out.size()), 0.0f);
}

// ---- clicks ----

struct ClickCase {
  const char* name;
  std::vector<LevelChange> changes;
  Clocks start, stop;  // where the sound begins and ends
  uint32_t period;     // the tone's period in clocks (window of the slow-component measure)
  bool clicks;
};

// The slow part of the output: its mean over one period of the tone, which removes the tone.
std::vector<double> slow_part(const std::vector<float>& x, size_t window) {
  std::vector<double> out(x.size(), 0.0);
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sum += x[i];
    if (i >= window) sum -= x[i - window];
    out[i] = sum / static_cast<double>(window);
  }
  return out;
}

class Clicks : public testing::TestWithParam<ClickCase> {};

TEST_P(Clicks, NoDcStepWhenAToneStartsOrStops) {
  const ClickCase& c = GetParam();
  constexpr int RATE = 48000;
  const Clocks end = c.stop + SECOND / 5;
  const auto out = render(c.changes, RATE, end);
  const size_t start = samples_before(c.start, RATE), stop = samples_before(c.stop, RATE);
  const size_t period = static_cast<size_t>(std::lround(static_cast<double>(c.period) * RATE / PIT_HZ));
  // The tone's own level once it runs steadily.
  const float steady = peak(out, start + RATE / 20, stop);
  const auto slow = slow_part(out, period);
  // After one and a half periods from the start or the stop, a DC step would still show in the
  // slow part (it decays over about 8 ms); the tone itself has none.
  double worstSlow = 0;
  for (size_t edge : {start, stop})
    for (size_t i = edge + period * 3 / 2 + 16; i < std::min(out.size(), edge + RATE / 50); ++i)
      worstSlow = std::max(worstSlow, std::fabs(slow[i]));
  // Right after the start and the stop the output is never louder than the tone itself.
  const float startPeak = peak(out, start, start + RATE / 200);
  const float stopPeak = peak(out, stop, stop + RATE / 200);
  RecordProperty("worst_slow", std::to_string(worstSlow));
  RecordProperty("steady", std::to_string(steady));
  RecordProperty("start_peak", std::to_string(startPeak));
  RecordProperty("stop_peak", std::to_string(stopPeak));
  // A click is a slow part above a tenth of a full tone's level (about 0.5).
  if (c.clicks) {
    EXPECT_GT(worstSlow, 0.05);
  } else {
    EXPECT_LT(worstSlow, 0.05) << "slow part after start or stop";
    EXPECT_LE(startPeak, 1.05f * steady);
    EXPECT_LE(stopPeak, 1.05f * steady);
    // And the sound is gone soon after the stop.
    EXPECT_LT(peak(out, stop + RATE / 100, out.size()), 0.05f * steady);
  }
}

std::vector<LevelChange> step_up(Clocks at, Clocks until) { return {{at, 1}, {until, 0}}; }

INSTANTIATE_TEST_SUITE_P(
    Starts, Clicks,
    testing::Values(
        ClickCase{"tone1000", square_wave(1193, SECOND / 10, SECOND / 10 + SECOND / 5), SECOND / 10,
                  SECOND / 10 + SECOND / 5, 1193, false},
        // Stopped in the middle of a high half-period.
        ClickCase{"tone1000_cut_high", square_wave(1193, SECOND / 10, SECOND / 10 + 300 * 1193 + 300), SECOND / 10,
                  SECOND / 10 + 300 * 1193 + 300, 1193, false},
        ClickCase{"tone300", square_wave(3977, SECOND / 10, SECOND / 2), SECOND / 10, SECOND / 2, 3977, false},
        ClickCase{"tone3000", square_wave(398, SECOND / 10, SECOND / 2 + 100), SECOND / 10, SECOND / 2 + 100, 398,
                  false},
        // A speaker switched on with its input held high: the DC step that a click is, which the
        // measure must catch.
        ClickCase{"dc_step", step_up(SECOND / 10, SECOND / 2), SECOND / 10, SECOND / 2, 1193, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- streaming ----

TEST(SpeakerStream, RenderingInPiecesGivesTheSameSound) {
  const auto changes = pulse_width(pwm_sine(440, 30, 0.3), SECOND / 20);
  const Clocks end = SECOND / 2;
  const auto whole = render(changes, 44100, end);
  ASSERT_EQ(whole.size(), samples_before(end, 44100));

  std::mt19937 rng(7);
  for (bool addAhead : {false, true}) {
    pc::SpeakerStream stream(44100);
    std::vector<float> pieces;
    size_t next = 0;
    if (addAhead)
      for (const LevelChange& c : changes) stream.add(c);
    for (Clocks t = 0; t < end;) {
      t = std::min(end, t + std::uniform_int_distribution<Clocks>(0, 700)(rng));
      if (!addAhead)
        while (next < changes.size() && changes[next].time < t) stream.add(changes[next++]);
      stream.render_until(t, pieces);
      ASSERT_EQ(pieces.size(), samples_before(t, 44100)) << "at " << t;
      ASSERT_EQ(stream.rendered_until(), t);
    }
    ASSERT_EQ(pieces.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(pieces[i], whole[i], 1e-7) << "sample " << i;
  }
}

TEST(SpeakerStream, SampleCountFollowsTime) {
  constexpr Clocks HOUR = 3600 * SECOND;
  struct Case {
    int rate;
    Clocks start, t;
  } cases[] = {{48000, 0, 0},          {48000, 0, 1},         {48000, 0, 24},        {48000, 0, 25},
               {48000, 0, SECOND},     {44100, 0, SECOND / 3}, {22050, 0, 1000003},   {8000, 0, 149148},
               {192000, 0, 7},         {48000, HOUR, HOUR + 17}, {44100, 100 * HOUR + 5, 100 * HOUR + SECOND}};
  for (const Case& c : cases) {
    pc::SpeakerStream stream(c.rate, c.start);
    std::vector<float> out;
    stream.render_until(c.t, out);
    EXPECT_EQ(out.size(), samples_before(c.t - c.start, c.rate)) << c.rate << " Hz, " << c.t << " clocks";
    // Asking again for the same or an earlier time adds nothing.
    stream.render_until(c.start + (c.t - c.start) / 2, out);
    stream.render_until(c.t, out);
    EXPECT_EQ(out.size(), samples_before(c.t - c.start, c.rate));
  }
}

TEST(SpeakerStream, StartTimeShiftsTheStream) {
  const auto changes = square_wave(1193, 5 * SECOND, 5 * SECOND + SECOND / 10);
  pc::SpeakerStream shifted(48000, 5 * SECOND - 1000);
  for (const LevelChange& c : changes) shifted.add(c);
  std::vector<float> a;
  shifted.render_until(5 * SECOND + SECOND / 5, a);
  std::vector<LevelChange> moved;
  for (LevelChange c : changes) moved.push_back({c.time - (5 * SECOND - 1000), c.level});
  const auto b = render(moved, 48000, SECOND / 5 + 1000);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
}

TEST(SpeakerStream, StepsLandAtTheirFractionalPosition) {
  // A step moved by k clocks comes out k * rate / PIT_HZ samples later, finer than a sample: the
  // phase of its 200 Hz component turns by that delay.
  constexpr double HZ = 200;
  auto component = [&](Clocks at) {
    const auto out = render({{at, 1}}, 48000, SECOND / 5);
    std::complex<double> sum = 0;
    for (size_t i = 0; i < out.size(); ++i) sum += static_cast<double>(out[i]) * std::polar(1.0, -2 * std::numbers::pi * HZ * i / 48000);
    return sum;
  };
  const Clocks base = 10000;
  const std::complex<double> c0 = component(base);
  for (Clocks k : {1, 5, 12, 24, 25, 50, 99, 1000}) {
    const double delay = -std::arg(component(base + k) / c0) * 48000 / (2 * std::numbers::pi * HZ);
    EXPECT_NEAR(delay, static_cast<double>(k) * 48000 / PIT_HZ, 0.002) << k << " clocks";
  }
}

TEST(SpeakerStream, LateAndOutOfOrderChangesHappenAtTheEarliestPossibleTime) {
  const Clocks t = SECOND / 10;
  pc::SpeakerStream late(48000), onTime(48000);
  std::vector<float> a, b;
  late.render_until(t, a);
  late.add({t - 5000, 1});   // already rendered past: taken as happening at t
  late.add({t - 9000, -1});  // earlier than the previous change: also at t
  late.add({t + 700, 1});
  late.render_until(2 * t, a);
  onTime.add({t, 1});
  onTime.add({t, -1});
  onTime.add({t + 700, 1});
  onTime.render_until(2 * t, b);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
  EXPECT_GT(peak(a, 0, a.size()), 0.1f);
}

TEST(SpeakerStream, OddInputStaysInRange) {
  // Out-of-range levels count as their sign, bad rates are clamped, a burst of changes at one
  // moment and far-apart changes are both handled.
  pc::SpeakerStream s(-5);
  EXPECT_EQ(s.sample_rate(), 8000);
  EXPECT_EQ(pc::SpeakerStream(1000000).sample_rate(), 192000);
  std::vector<float> out;
  for (int i = 0; i < 10000; ++i) s.add({1000, static_cast<int8_t>(i % 2 ? 127 : -128)});
  s.add({30 * SECOND, 1});
  s.add({30 * SECOND + 1, 0});
  s.render_until(31 * SECOND, out);
  EXPECT_EQ(out.size(), samples_before(31 * SECOND, 8000));
  for (float v : out) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
  EXPECT_LT(peak(out, 0, out.size()), 0.6f);
}

// ---- the timeline wrapper ----

TEST(RenderSpeaker, RendersATimelineOverARange) {
  pc::SpeakerState off;
  pc::SpeakerState on;
  on.time = SECOND / 10;
  on.mode = 3;
  on.count = 1193;
  on.loaded = SECOND / 10;
  on.gate = true;
  on.connected = true;
  pc::SpeakerState offAgain = on;
  offAgain.time = SECOND / 10 + 2 * SECOND;
  offAgain.connected = false;
  const std::vector<pc::SpeakerState> timeline = {off, on, offAgain};

  const auto out = pc::render_speaker(timeline, 0, 3 * SECOND, 48000);
  ASSERT_EQ(out.size(), samples_before(3 * SECOND, 48000));
  EXPECT_EQ(peak(out, 0, 4800), 0.0f);
  const Spectrum s = spectrum(out, 9600, 48000);
  EXPECT_NEAR(s.max_in(10, 24000).second, 1000.15, 1.5 * s.binHz);
  EXPECT_LT(peak(out, 48000 * 5 / 2, out.size()), 1e-6f);

  // Starting in the middle of the tone: same length rule, the tone is there from the start.
  const auto part = pc::render_speaker(timeline, SECOND, SECOND + SECOND / 10, 44100);
  EXPECT_EQ(part.size(), samples_before(SECOND / 10, 44100));
  EXPECT_GT(peak(part, 441, part.size()), 0.3f);
  EXPECT_TRUE(pc::render_speaker(timeline, SECOND, SECOND, 48000).empty());
}

// ---- WAV files ----

uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
int le16(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

TEST(WriteWav16, WritesMonoSixteenBitPcm) {
  TestFolder folder;
  const std::vector<float> samples = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, -7.0f, -0.25f, NAN};
  ASSERT_TRUE(pc::write_wav16(folder / "out.wav", samples, 44100));
  const std::string b = folder.read("out.wav");
  ASSERT_EQ(b.size(), 44u + 2 * samples.size());
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(b, 4), 36u + 2 * samples.size());
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(b, 16), 16u);
  EXPECT_EQ(le16(b, 20), 1);  // PCM
  EXPECT_EQ(le16(b, 22), 1);  // mono
  EXPECT_EQ(le32(b, 24), 44100u);
  EXPECT_EQ(le32(b, 28), 88200u);
  EXPECT_EQ(le16(b, 32), 2);
  EXPECT_EQ(le16(b, 34), 16);
  EXPECT_EQ(b.substr(36, 4), "data");
  EXPECT_EQ(le32(b, 40), 2 * samples.size());
  const int expected[] = {0, 32767, -32767, 16384, 32767, -32767, -8192, 0};
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(le16(b, 44 + 2 * i), expected[i]) << i;
}

TEST(WriteWav16, EmptySoundAndFailures) {
  TestFolder folder;
  ASSERT_TRUE(pc::write_wav16(folder / "empty.wav", {}, 48000));
  const std::string b = folder.read("empty.wav");
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(le32(b, 4), 36u);
  EXPECT_EQ(le32(b, 40), 0u);
  EXPECT_FALSE(pc::write_wav16(folder / "no" / "such" / "folder.wav", {0.5f}, 48000));
  EXPECT_FALSE(pc::write_wav16(folder.path(), {0.5f}, 48000));  // a folder, not a file
  EXPECT_FALSE(pc::write_wav16(folder / "rate.wav", {0.5f}, 0));
}

// ---- the headless host's WAV file ----

TEST(HeadlessWav, ASoundOf1000HzPeaksThereWithAliasesFiftyDecibelsDown) {
  TestFolder folder;
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  pc::delay(100);
  pc::sound(1000);
  pc::delay(1500);
  pc::nosound();
  pc::delay(100);
  ASSERT_TRUE(pc::save_speaker_wav(m.pc().speaker(), 0, m.now(), folder / "beep.wav"));
  const std::string b = folder.read("beep.wav");
  ASSERT_GT(b.size(), 44u);
  EXPECT_EQ(le32(b, 24), 48000u);
  std::vector<float> wav((b.size() - 44) / 2);
  for (size_t i = 0; i < wav.size(); ++i) wav[i] = static_cast<float>(le16(b, 44 + 2 * i)) / 32767.0f;
  // The file holds the renderer's sound of the run, from its start to now.
  const std::vector<float> rendered = pc::render_speaker(m.pc().speaker().timeline(), 0, m.now(), 48000);
  ASSERT_EQ(wav.size(), rendered.size());
  for (size_t i = 0; i < wav.size(); ++i) ASSERT_NEAR(wav[i], rendered[i], 1.0 / 32767) << i;

  const Spectrum s = spectrum(wav, 48000 / 5, 48000);
  const auto [top, topHz] = s.max_in(10, 24000);
  EXPECT_NEAR(topHz, static_cast<double>(PIT_HZ) / 1193, 1.5 * s.binHz);
  const auto [alias, aliasHz] = strongest_non_harmonic(s, static_cast<double>(PIT_HZ) / 1193, 6.0);
  EXPECT_LE(alias, top - 50) << "alias at " << aliasHz << " Hz, " << top - alias << " dB down";
  EXPECT_EQ(peak(wav, wav.size() - 48000 / 20, wav.size()), 0.0f) << "silent after nosound";
}

}  // namespace
