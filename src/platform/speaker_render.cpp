// Speaker rendering: band-limited steps, then the speaker's own filtering.
//
// A step of the level at a fractional sample position is drawn as the sampled difference of a
// band-limited step (the running integral of a Kaiser-windowed sinc), taken from a table of 64
// fractional positions with linear interpolation between them. Each step touches 32 samples
// after it, so a change costs 32 multiply-adds however close together the changes come (the
// pulse-width music has about 36000 a second). The running sum of these differences is the
// band-limited level; the low-pass and high-pass of the speaker follow.
#include "platform/speaker_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace pc {

namespace {

constexpr int PHASES = 64;           // fractional positions in the step table
constexpr int TAPS = 32;             // samples one step touches
constexpr double HALF = TAPS / 2 - 0.5;  // half-length of the windowed sinc, in samples
constexpr double CUTOFF = 0.45;      // of the sample rate
constexpr double KAISER_BETA = 9.0;  // about 90 dB of stopband
constexpr double LEVEL_AMPLITUDE = 0.4;  // output for a level of +1 (a 1000 Hz square wave peaks near 0.5)
constexpr double LOWPASS_HZ = 7000.0;
constexpr double HIGHPASS_HZ = 20.0;
constexpr int FLUSH_CHUNK = 256;     // samples between flushes of vanishing filter state

// Steps are added four samples at a time, always at multiples of four samples of the buffer, so
// that every add lines up with those of the steps before it.
typedef float Quad __attribute__((vector_size(16)));
constexpr int LANES = 4;
constexpr int ROW = TAPS + LANES;  // a row: TAPS taps after 0..3 leading zeros, zero-padded
constexpr size_t BUFFER_SIZE = 4096 + ROW;

struct StepTable {
  // Step differences at phase p (fraction p / PHASES) for a step whose first sample is `lead`
  // samples past a multiple of four: base[lead][p][lead + j] for sample j after the step, and
  // slope[lead][p][lead + j], the change to phase p + 1, for interpolation.
  alignas(64) float base[LANES][PHASES][ROW];
  alignas(64) float slope[LANES][PHASES][ROW];
};

double bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; k < 60; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

double windowed_sinc(double u) {
  if (std::fabs(u) >= HALF) return 0.0;
  const double x = 2.0 * CUTOFF * u;
  const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
  const double r = u / HALF;
  const double window = bessel_i0(KAISER_BETA * std::sqrt(1.0 - r * r)) / bessel_i0(KAISER_BETA);
  return 2.0 * CUTOFF * sinc * window;
}

std::unique_ptr<StepTable> build_table() {
  // The band-limited step on a grid of 1 / PHASES samples from -HALF to +HALF (Simpson's rule
  // within each grid interval), normalised to end at exactly 1.
  constexpr int GRID = static_cast<int>(2 * HALF) * PHASES;
  std::vector<double> step(GRID + 1, 0.0);
  const double h = 1.0 / PHASES;
  constexpr int SUB = 8;
  for (int i = 0; i < GRID; ++i) {
    const double a = -HALF + i * h;
    double s = windowed_sinc(a) + windowed_sinc(a + h);
    for (int k = 1; k < SUB; ++k) s += (k % 2 ? 4.0 : 2.0) * windowed_sinc(a + k * h / SUB);
    step[i + 1] = step[i] + s * h / (3.0 * SUB);
  }
  const double total = step[GRID];
  for (double& v : step) v /= total;
  auto at = [&](int i) { return i <= 0 ? 0.0 : i >= GRID ? 1.0 : step[i]; };

  // A step at fraction f after sample n0 changes sample n0 + 1 + j by S(j + 1 - f - HALF) -
  // S(j - f - HALF); on the grid that is index (j + 1) * PHASES - p, minus PHASES.
  std::array<std::array<double, TAPS>, PHASES + 1> k{};
  for (int p = 0; p <= PHASES; ++p)
    for (int j = 0; j < TAPS; ++j) {
      const int i = (j + 1) * PHASES - p;
      k[p][j] = at(i) - at(i - PHASES);
    }
  auto t = std::make_unique<StepTable>();
  std::memset(t.get(), 0, sizeof(StepTable));
  for (int lead = 0; lead < LANES; ++lead)
    for (int p = 0; p < PHASES; ++p)
      for (int j = 0; j < TAPS; ++j) {
        t->base[lead][p][lead + j] = static_cast<float>(k[p][j]);
        t->slope[lead][p][lead + j] = static_cast<float>(k[p + 1][j] - k[p][j]);
      }
  return t;
}

const StepTable& step_table() {
  static const std::unique_ptr<StepTable> table = build_table();
  return *table;
}

int8_t clamp_level(int8_t level) { return level > 0 ? 1 : level < 0 ? -1 : 0; }

}  // namespace

SpeakerStream::SpeakerStream(int sampleRate, Clocks start)
    : rate_(std::clamp(sampleRate, 8000, 192000)),
      start_(start),
      renderedTime_(start),
      lastAdded_(start),
      buffer_(BUFFER_SIZE, 0.0f) {
  step_table();
  const double cutoff = std::min(LOWPASS_HZ, 0.4 * rate_);
  const double kk = std::tan(std::numbers::pi * cutoff / rate_);
  const double qs[2] = {0.54119610014619698, 1.3065629648763766};  // 4-pole Butterworth
  for (int i = 0; i < 2; ++i) {
    const double norm = 1.0 / (1.0 + kk / qs[i] + kk * kk);
    Biquad& b = i == 0 ? speaker_.a : speaker_.b;
    b.b0 = kk * kk * norm;
    b.b1 = 2.0 * b.b0;
    b.b2 = b.b0;
    b.a1 = 2.0 * (kk * kk - 1.0) * norm;
    b.a2 = (1.0 - kk / qs[i] + kk * kk) * norm;
  }
  speaker_.hpCoef = std::exp(-2.0 * std::numbers::pi * HIGHPASS_HZ / rate_);
}

SpeakerStream::Position SpeakerStream::position(Clocks t) const {
  const Clocks rel = t > start_ ? t - start_ : 0;
  const uint64_t rate = static_cast<uint64_t>(rate_);
  const uint64_t whole = rel / PIT_HZ, rest = rel % PIT_HZ;
  const uint64_t scaled = rest * rate;  // below 2^38
  const uint64_t fracClocks = scaled % PIT_HZ;
  return {whole * rate + scaled / PIT_HZ, static_cast<double>(fracClocks) * (1.0 / PIT_HZ), fracClocks == 0};
}

void SpeakerStream::add(const LevelChange& c) {
  const int8_t level = clamp_level(c.level);
  if (level == queuedLevel_) return;
  const Clocks t = std::max({c.time, lastAdded_, renderedTime_});
  pending_.push_back({t, level});  // levels are clamped here
  queuedLevel_ = level;
  lastAdded_ = t;
}

void SpeakerStream::apply_step(int8_t newLevel, const Position& pos) {
  // First sample the step changes; every earlier sample has been emitted (next_ == first).
  const uint64_t first = std::max(pos.sample + 1, next_);
  if (first - bufferBase_ + ROW > buffer_.size()) {
    // Move the samples still to come to the front of the buffer (its base stays a multiple of 4).
    const uint64_t newBase = next_ & ~uint64_t{LANES - 1};
    const uint64_t live = newBase - bufferBase_;
    if (live < buffer_.size()) {
      std::copy(buffer_.begin() + static_cast<ptrdiff_t>(live), buffer_.end(), buffer_.begin());
      std::fill(buffer_.end() - static_cast<ptrdiff_t>(live), buffer_.end(), 0.0f);
    } else {
      std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    }
    bufferBase_ = newBase;
  }
  const StepTable& table = step_table();
  const double phase = pos.frac * PHASES;
  const int p = std::min(static_cast<int>(phase), PHASES - 1);
  const float r = static_cast<float>(phase - p);
  const float delta = static_cast<float>((newLevel - level_) * LEVEL_AMPLITUDE);
  const uint64_t at = first - bufferBase_;
  const int lead = static_cast<int>(at & (LANES - 1));
  const float* base = table.base[lead][p];
  const float* slope = table.slope[lead][p];
  float* dst = buffer_.data() + (at - lead);
  const Quad dv = {delta, delta, delta, delta};
  const float dr = delta * r;
  const Quad drv = {dr, dr, dr, dr};
  for (int j = 0; j < ROW; j += LANES) {
    Quad d, b, s;
    std::memcpy(&d, dst + j, sizeof d);
    std::memcpy(&b, base + j, sizeof b);
    std::memcpy(&s, slope + j, sizeof s);
    d += dv * b + drv * s;
    std::memcpy(dst + j, &d, sizeof d);
  }
  level_ = newLevel;
  quietFrom_ = std::max(quietFrom_, first + TAPS);
}

void SpeakerStream::render_until(Clocks t, std::vector<float>& out) {
  if (t <= renderedTime_) return;
  const Position endPos = position(t);
  const uint64_t end = endPos.sample + (endPos.exact ? 0 : 1);
  const size_t first = out.size();
  out.resize(first + static_cast<size_t>(end - next_));
  float* o = out.data() + first;

  // The speaker's state in locals for the loop; stored back at the end.
  const Speaker k = speaker_;
  double s1a = k.s1a, s2a = k.s2a, s1b = k.s1b, s2b = k.s2b, hpIn = k.hpIn, hpOut = k.hpOut;
  double value = value_;
  auto shape = [&](double x) __attribute__((always_inline)) {
    double y = k.a.b0 * x + s1a;
    s1a = k.a.b1 * x - k.a.a1 * y + s2a;
    s2a = k.a.b2 * x - k.a.a2 * y;
    x = y;
    y = k.b.b0 * x + s1b;
    s1b = k.b.b1 * x - k.b.a1 * y + s2b;
    s2b = k.b.b2 * x - k.b.a2 * y;
    hpOut = k.hpCoef * (hpOut + y - hpIn);
    hpIn = y;
    return static_cast<float>(std::clamp(hpOut, -1.0, 1.0));
  };
  auto flush = [&] {
    for (double* v : {&s1a, &s2a, &s1b, &s2b, &hpIn, &hpOut})
      if (std::fabs(*v) < 1e-18) *v = 0.0;
  };
  // Emits the samples up to `e` (exclusive).
  auto run = [&](uint64_t e) __attribute__((always_inline)) {
    while (next_ < e) {
      const uint64_t chunkEnd = std::min(e, next_ + FLUSH_CHUNK);
      const bool fullChunk = chunkEnd - next_ == FLUSH_CHUNK;
      // Samples that still receive pending steps.
      const uint64_t stepsEnd = std::min(chunkEnd, std::max(next_, quietFrom_));
      if (next_ < stepsEnd) {
        float* d = buffer_.data() + (next_ - bufferBase_);
        for (; next_ < stepsEnd; ++next_, ++d) {
          value += *d;
          *d = 0.0f;
          *o++ = shape(value);
        }
      }
      if (next_ < chunkEnd) {
        // Every step has been summed up: the level is exact again (no drift over long runs).
        value = level_ * LEVEL_AMPLITUDE;
        if (value == 0.0 && s1a == 0.0 && s2a == 0.0 && s1b == 0.0 && s2b == 0.0 && hpIn == 0.0 && hpOut == 0.0) {
          o = std::fill_n(o, chunkEnd - next_, 0.0f);  // silence stays silence
          next_ = chunkEnd;
        }
        for (; next_ < chunkEnd; ++next_) *o++ = shape(value);
      }
      if (fullChunk) flush();
    }
  };

  while (pendingHead_ < pending_.size() && pending_[pendingHead_].time < t) {
    const LevelChange c = pending_[pendingHead_++];
    const Position pos = position(c.time);
    run(pos.sample + 1);
    apply_step(c.level, pos);
  }
  run(end);
  flush();
  if (pendingHead_ == pending_.size()) {
    pending_.clear();
    pendingHead_ = 0;
  } else if (pendingHead_ >= 4096 && pendingHead_ * 2 >= pending_.size()) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(pendingHead_));
    pendingHead_ = 0;
  }

  speaker_.s1a = s1a;
  speaker_.s2a = s2a;
  speaker_.s1b = s1b;
  speaker_.s2b = s2b;
  speaker_.hpIn = hpIn;
  speaker_.hpOut = hpOut;
  value_ = value;
  renderedTime_ = t;
}

std::vector<float> render_speaker(const std::vector<SpeakerState>& timeline, Clocks from, Clocks to,
                                  int sampleRate) {
  std::vector<float> out;
  if (to <= from) return out;
  SpeakerStream stream(sampleRate, from);
  for (const LevelChange& c : speaker_level_changes(timeline, from, to)) stream.add(c);
  stream.render_until(to, out);
  return out;
}

}  // namespace pc
