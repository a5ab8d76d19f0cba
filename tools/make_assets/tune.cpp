// The intro tune: a jolly oom-pah melody in C major for lead, bass, after-beat chords and a
// little percussion, synthesised at the speaker player's sample rate and written as a WAV file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "make_assets/assets.h"

namespace art {
namespace {

constexpr double RATE = TUNE_RATE;
constexpr double BEAT = 60.0 / 138.0;  // seconds a quarter note
constexpr double BAR = 4 * BEAT;
constexpr double NYQUIST_GUARD = 2900.0;  // partials stay below this

double midi_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// "C5", "F#4", "Bb3" -> MIDI note number.
int note_number(const std::string& name) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int n = base[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#') {
    ++n;
    ++i;
  } else if (name[i] == 'b') {
    --n;
    ++i;
  }
  int octave = name[i] - '0';
  return 12 * (octave + 1) + n;
}

struct Mix {
  std::vector<double> buf;
  explicit Mix(double seconds) : buf(static_cast<size_t>(seconds * RATE) + 1, 0.0) {}

  // A tone of additive partials: amplitude of partial k is weight(k) (0 to leave it out).
  template <class Weight, class Env>
  void tone(double start, double length, double hz, double gain, Weight weight, Env env, double vibrato = 0.0) {
    size_t s0 = static_cast<size_t>(start * RATE);
    size_t n = static_cast<size_t>((length + 0.08) * RATE);
    std::vector<double> amp;
    for (int k = 1; k * hz < NYQUIST_GUARD && k <= 40; ++k) amp.push_back(weight(k));
    double phase = 0.0;
    for (size_t i = 0; i < n && s0 + i < buf.size(); ++i) {
      double t = static_cast<double>(i) / RATE;
      double e = env(t, length);
      if (e <= 0.0 && t > length) break;
      double f = hz * (1.0 + (t > 0.12 ? vibrato * std::sin(2 * std::numbers::pi * 5.5 * t) : 0.0));
      phase += 2 * std::numbers::pi * f / RATE;
      double v = 0.0;
      for (size_t k = 0; k < amp.size(); ++k)
        if (amp[k] != 0.0) v += amp[k] * std::sin(phase * static_cast<double>(k + 1));
      buf[s0 + i] += gain * e * v;
    }
  }
};

// Envelopes: t seconds into a note of `len` seconds.
double lead_env(double t, double len) {
  double held = std::max(0.03, len - 0.035);
  double a = std::min(1.0, t / 0.008);
  double d = 0.72 + 0.28 * std::exp(-t / 0.09);
  double r = t < held ? 1.0 : std::max(0.0, 1.0 - (t - held) / 0.03);
  return a * d * r;
}
double pluck_env(double t, double len) {
  double a = std::min(1.0, t / 0.004);
  double r = t < len ? 1.0 : std::max(0.0, 1.0 - (t - len) / 0.03);
  return a * std::exp(-t / 0.32) * r;
}
double stab_env(double t, double len) {
  double a = std::min(1.0, t / 0.003);
  double r = t < len ? 1.0 : std::max(0.0, 1.0 - (t - len) / 0.02);
  return a * std::exp(-t / 0.07) * r;
}

struct Note {
  const char* name;  // "R" is a rest
  double beats;
};

// The melody, bar by bar (four beats each).
const std::vector<std::vector<Note>>& melody() {
  static const std::vector<std::vector<Note>> bars = {
      // A
      {{"E5", 1}, {"G5", .5}, {"E5", .5}, {"C6", 1}, {"G5", 1}},
      {{"A5", .5}, {"G5", .5}, {"F5", .5}, {"E5", .5}, {"D5", 1}, {"E5", 1}},
      {{"D5", 1}, {"G5", .5}, {"D5", .5}, {"B5", 1}, {"G5", 1}},
      {{"A5", .5}, {"G5", .5}, {"F5", .5}, {"E5", .5}, {"D5", 2}},
      {{"E5", 1}, {"G5", .5}, {"E5", .5}, {"C6", 1}, {"E6", 1}},
      {{"D6", .5}, {"C6", .5}, {"A5", .5}, {"F5", .5}, {"C6", 1}, {"A5", 1}},
      {{"G5", .5}, {"A5", .5}, {"B5", .5}, {"D6", .5}, {"C6", 1}, {"B5", 1}},
      {{"C6", 1}, {"G5", 1}, {"C5", 2}},
      // B
      {{"A5", 1.5}, {"G5", .5}, {"F5", 1}, {"C5", 1}},
      {{"G5", 1.5}, {"F5", .5}, {"E5", 1}, {"C5", 1}},
      {{"D5", .5}, {"E5", .5}, {"F5", .5}, {"G5", .5}, {"A5", 1}, {"B5", 1}},
      {{"C6", 2}, {"G5", 2}},
      {{"A5", .5}, {"B5", .5}, {"C6", .5}, {"A5", .5}, {"F5", 1}, {"A5", 1}},
      {{"G5", .5}, {"A5", .5}, {"G5", .5}, {"E5", .5}, {"C5", 1}, {"E5", 1}},
      {{"F#5", 1}, {"A5", 1}, {"D6", 1}, {"C6", 1}},
      {{"B5", 1}, {"A5", .5}, {"B5", .5}, {"G5", 2}},
      // A again, with a new ending
      {{"E5", 1}, {"G5", .5}, {"E5", .5}, {"C6", 1}, {"G5", 1}},
      {{"A5", .5}, {"G5", .5}, {"F5", .5}, {"E5", .5}, {"D5", 1}, {"E5", 1}},
      {{"D5", 1}, {"G5", .5}, {"D5", .5}, {"B5", 1}, {"G5", 1}},
      {{"A5", .5}, {"G5", .5}, {"F5", .5}, {"E5", .5}, {"D5", 2}},
      {{"E5", 1}, {"G5", .5}, {"E5", .5}, {"C6", 1}, {"E6", 1}},
      {{"D6", .5}, {"C6", .5}, {"A5", .5}, {"F5", .5}, {"C6", 1}, {"A5", 1}},
      {{"G5", .5}, {"A5", .5}, {"B5", .5}, {"D6", .5}, {"C6", 1}, {"B5", 1}},
      {{"C6", .5}, {"B5", .5}, {"C6", .5}, {"D6", .5}, {"E6", 1}, {"D6", 1}},
      // Coda
      {{"D6", .5}, {"C6", .5}, {"B5", .5}, {"A5", .5}, {"G5", 1}, {"F5", 1}},
      {{"E5", 1}, {"G5", 1}, {"C6", 2}},
      {{"C6", 3}, {"R", 1}},
  };
  return bars;
}

// Chord of each bar: root (bass octave) and the notes of the after-beat chord.
struct Chord {
  const char* root;
  const char* fifth;
  std::vector<const char*> tones;
};

std::vector<Chord> chords() {
  const Chord C{"C3", "G2", {"E4", "G4", "C5"}}, F{"F2", "C3", {"F4", "A4", "C5"}},
      G{"G2", "D3", {"D4", "G4", "B4"}}, G7{"G2", "D3", {"D4", "F4", "B4"}}, D7{"D3", "A2", {"D4", "F#4", "C5"}};
  std::vector<Chord> a = {C, C, G, G7, C, F, G, C};
  std::vector<Chord> b = {F, C, G, C, F, C, D7, G};
  std::vector<Chord> all = {C, C};  // two bars of vamp before the tune
  all.insert(all.end(), a.begin(), a.end());
  all.insert(all.end(), b.begin(), b.end());
  all.insert(all.end(), a.begin(), a.end());
  all.push_back(G7);
  all.push_back(C);
  all.push_back(C);
  return all;
}

constexpr int INTRO_BARS = 2;

}  // namespace

std::vector<uint8_t> compose_tune() {
  const std::vector<Chord> harmony = chords();
  const int bars = static_cast<int>(harmony.size());
  const double total = bars * BAR + 0.6;
  Mix mix(total);

  auto square = [](int k) { return k % 2 ? 1.0 / k : 0.12 / k; };
  auto triangle = [](int k) { return k % 2 ? 1.0 / (k * k) : 0.0; };
  auto saw = [](int k) { return 1.0 / k; };

  // Lead.
  double t = INTRO_BARS * BAR;
  for (const auto& bar : melody())
    for (const Note& n : bar) {
      double len = n.beats * BEAT;
      if (n.name[0] != 'R') mix.tone(t, len, midi_hz(note_number(n.name)), 0.42, square, lead_env, 0.004);
      t += len;
    }

  // Bass on beats 1 and 3, chords after the beat; the last bar lets the chord ring.
  for (int b = 0; b < bars; ++b) {
    const Chord& ch = harmony[static_cast<size_t>(b)];
    double t0 = b * BAR;
    bool last = b == bars - 1;
    mix.tone(t0, last ? 2.5 * BEAT : BEAT * 0.9, midi_hz(note_number(ch.root)), 0.55, triangle, pluck_env);
    if (!last) mix.tone(t0 + 2 * BEAT, BEAT * 0.9, midi_hz(note_number(ch.fifth)), 0.5, triangle, pluck_env);
    for (int beat : {1, 3}) {
      if (last) break;
      for (const char* tone : ch.tones) mix.tone(t0 + beat * BEAT, 0.14, midi_hz(note_number(tone)), 0.09, saw, stab_env);
    }
    if (last)
      for (const char* tone : ch.tones)
        mix.tone(t0, 2.5 * BEAT, midi_hz(note_number(tone)), 0.08, saw, [](double tt, double len) {
          return std::min(1.0, tt / 0.004) * std::exp(-tt / 0.6) * (tt < len ? 1.0 : 0.0);
        });
  }

  // Percussion: a soft kick on the beats and a short hiss on the off-beats (seeded noise).
  uint32_t noise = 0x2545F491u;
  for (int b = 0; b < bars - 1; ++b)
    for (int e = 0; e < 8; ++e) {
      size_t s0 = static_cast<size_t>((b * BAR + e * BEAT / 2) * RATE);
      if (e % 2 == 0) {
        double phase = 0.0;
        for (size_t i = 0; i < static_cast<size_t>(0.11 * RATE) && s0 + i < mix.buf.size(); ++i) {
          double tt = static_cast<double>(i) / RATE;
          phase += 2 * std::numbers::pi * (45.0 + 110.0 * std::exp(-tt / 0.025)) / RATE;
          mix.buf[s0 + i] += (e % 4 == 0 ? 0.34 : 0.22) * std::exp(-tt / 0.045) * std::sin(phase);
        }
      } else {
        double prev = 0.0;
        for (size_t i = 0; i < static_cast<size_t>(0.025 * RATE) && s0 + i < mix.buf.size(); ++i) {
          noise ^= noise << 13;
          noise ^= noise >> 17;
          noise ^= noise << 5;
          double w = static_cast<double>(noise & 0xFFFF) / 32768.0 - 1.0;
          double tt = static_cast<double>(i) / RATE;
          mix.buf[s0 + i] += 0.07 * std::exp(-tt / 0.008) * (w - prev);
          prev = w;
        }
      }
    }

  // Mastering: a gentle limiter, normalised, then centred in the speaker player's range.
  double peak = 1e-9;
  for (double& v : mix.buf) {
    v = std::tanh(v * 1.3);
    peak = std::max(peak, std::fabs(v));
  }
  const double mid = (SAMPLE_LOW + SAMPLE_HIGH) / 2.0;
  const double swing = (SAMPLE_HIGH - SAMPLE_LOW) / 2.0 - 0.5;
  std::vector<uint8_t> out(mix.buf.size());
  const size_t fade = static_cast<size_t>(0.01 * RATE);
  for (size_t i = 0; i < out.size(); ++i) {
    double g = 1.0;
    if (i < fade) g = static_cast<double>(i) / fade;
    if (out.size() - i < fade) g = static_cast<double>(out.size() - i) / fade;
    long v = std::lround(mid + swing * g * mix.buf[i] / peak);
    out[i] = static_cast<uint8_t>(std::clamp<long>(v, SAMPLE_LOW, SAMPLE_HIGH));
  }
  if (out.size() % 2) out.push_back(static_cast<uint8_t>(std::lround(mid)));
  return out;
}

std::vector<uint8_t> wav_file(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> f;
  auto tag = [&](const char* s) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(s[i]));
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    f.push_back(static_cast<uint8_t>(v));
    f.push_back(static_cast<uint8_t>(v >> 8));
  };
  const uint32_t n = static_cast<uint32_t>(samples.size());
  // RIFF header, the format, a LIST chunk with the title that fills the header up to 128 bytes,
  // then the samples.
  const uint32_t listSize = WAV_DATA_OFFSET - 12 - 24 - 8 - 8;  // 76
  tag("RIFF");
  u32(4 + 24 + (8 + listSize) + 8 + n + (n % 2));
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(TUNE_RATE);
  u32(TUNE_RATE);  // bytes a second
  u16(1);          // bytes a frame
  u16(8);          // bits a sample
  tag("LIST");
  u32(listSize);
  tag("INFO");
  const char name[6] = "Karmu";
  tag("INAM");
  u32(sizeof name);
  for (char ch : name) f.push_back(static_cast<uint8_t>(ch));
  const uint32_t softSize = listSize - 4 - (8 + sizeof name) - 8;
  tag("ISFT");
  u32(softSize);
  const char soft[] = "Karmu make_assets";
  for (uint32_t i = 0; i < softSize; ++i) f.push_back(i < sizeof soft ? static_cast<uint8_t>(soft[i]) : 0);
  tag("data");
  u32(n);
  f.reserve(f.size() + samples.size() + 1);
  for (uint8_t v : samples) f.push_back(v);
  if (n % 2) f.push_back(0x80);
  return f;
}

}  // namespace art
