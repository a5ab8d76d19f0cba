// A 440 Hz tone through the whole chain: a sample file made here, the player under the timer
// interrupt, the speaker's pulses rendered to a WAV file, and the tone heard in it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/palette.h"
#include "platform/export/export.h"
#include "platform/headless_host.h"
#include "sound/music.h"
#include "support/test_folder.h"

namespace {

using pc::Clocks;

constexpr double SAMPLE_RATE = 1193182.0 / 198;  // three interrupts of 66 clocks per sample
constexpr double PI = 3.14159265358979323846;
constexpr int WAV_RATE = 48000;

// Unsigned 8-bit samples of a sine within 62..133, whose scaled values 1..65 are pulses within
// the 66-clock interrupt period. (60 and 61 scale to 0, which the timer takes as a count of
// 65536: the output stays low for the whole period, like the largest values.)
std::vector<uint8_t> sine_samples(double hz, double seconds) {
  const size_t n = static_cast<size_t>(seconds * SAMPLE_RATE);
  std::vector<uint8_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    s[i] = static_cast<uint8_t>(std::lround(97.5 + 35.5 * std::sin(2 * PI * hz * static_cast<double>(i) / SAMPLE_RATE)));
  }
  return s;
}

// The samples of a mono 16-bit PCM WAV file, as -1..1.
std::vector<double> read_wav16(const std::filesystem::path& file, int& rate) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16); };
  std::vector<double> out;
  rate = 0;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return out;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t size = u32(at + 4);
    const size_t body = at + 8;
    if (id == "fmt ") {
      if (u16(body) != 1 || u16(body + 2) != 1 || u16(body + 14) != 16) return out;  // PCM, mono, 16 bits
      rate = static_cast<int>(u32(body + 4));
    } else if (id == "data") {
      for (size_t k = body; k + 1 < body + size && k + 1 < bytes.size(); k += 2) {
        out.push_back(static_cast<int16_t>(u16(k)) / 32768.0);
      }
    }
    at = body + size + (size & 1);
  }
  return out;
}

// Power of one frequency in a stretch of samples (Goertzel).
double power_at(const std::vector<double>& x, size_t from, size_t to, double hz, int rate) {
  const double w = 2 * PI * hz / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < to; ++i) {
    const double s0 = x[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

TEST(MusicTone, SampledSineComesOutAs440HzAt6026SamplesPerSecond) {
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  TestFolder folder;
  m.pc().files().set_working_folder(folder.path());
  reset_music_state();
  reset_palette_state();

  const std::vector<uint8_t> samples = sine_samples(440, 2.0);
  std::string file(128, '\0');
  file.replace(0, 4, "RIFF");
  file.append(samples.begin(), samples.end());
  folder.write("karmu.wav", file);

  // One buffer, as the start-up sequence gets it.
  chunkBuffers[0] = static_cast<uint8_t*>(pc::farmalloc(CHUNK_BYTES));
  ASSERT_NE(chunkBuffers[0], nullptr);
  chunkCount = 0;
  ASSERT_EQ(load_samples("karmu.wav"), 0);
  ASSERT_EQ(chunkLength[0], samples.size());

  m.pc().trace().set_enabled(true);
  const Clocks start = m.now();
  play_samples();
  const Clocks end = m.now();
  m.pc().trace().set_enabled(false);
  pc::free(chunkBuffers[0]);
  chunkBuffers[0] = nullptr;

  // The samples' pace: the writes to channel 2 while the music played (the restore's two zero
  // writes after the mode write B6h left out), three for each sample.
  std::vector<Clocks> writes;
  for (const pc::TraceEntry& e : m.pc().trace().entries()) {
    if (e.kind == pc::TraceEntry::PORT_OUT && e.a == pc::PORT_PIT_MODE && e.b == pc::pit_command(2, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE)) break;
    if (e.kind == pc::TraceEntry::PORT_OUT && e.a == pc::PORT_PIT_CHANNEL2) writes.push_back(e.time);
  }
  ASSERT_EQ(writes.size(), 3 * samples.size());
  const double span = static_cast<double>(writes.back() - writes.front()) / pc::PIT_HZ;
  const double writesPerSecond = static_cast<double>(writes.size() - 1) / span;
  EXPECT_NEAR(writesPerSecond, 18078.5, 1.0);
  EXPECT_NEAR(writesPerSecond / 3, 6026.2, 0.5);
  EXPECT_NEAR(static_cast<double>(end - start) / pc::PIT_HZ, samples.size() / SAMPLE_RATE, 0.01);

  const std::filesystem::path wav = folder / "tone.wav";
  ASSERT_TRUE(pc::save_speaker_wav(m.pc().speaker(), 0, m.now(), wav, WAV_RATE));
  int rate = 0;
  const std::vector<double> audio = read_wav16(wav, rate);
  ASSERT_EQ(rate, WAV_RATE);
  ASSERT_GE(audio.size(), static_cast<size_t>(static_cast<double>(end) / pc::PIT_HZ * WAV_RATE) - 1);

  // One second from the middle of the music.
  const size_t from = static_cast<size_t>((static_cast<double>(start) / pc::PIT_HZ + 0.5) * WAV_RATE);
  const size_t to = from + WAV_RATE;
  ASSERT_LE(to, audio.size());

  double energy = 0;
  for (size_t i = from; i < to; ++i) energy += audio[i] * audio[i];
  EXPECT_GT(std::sqrt(energy / WAV_RATE), 0.02) << "hardly any sound";

  // The strongest frequency between 50 Hz and 3 kHz is 440 Hz, and the tone stands far above
  // everything away from it.
  double bestHz = 0, best = 0, strongestElsewhere = 0;
  for (double hz = 50; hz <= 3000; hz += 1) {
    const double p = power_at(audio, from, to, hz, WAV_RATE);
    if (p > best) {
      best = p;
      bestHz = hz;
    }
    if (std::fabs(hz - 440) > 10) strongestElsewhere = std::max(strongestElsewhere, p);
  }
  EXPECT_EQ(bestHz, 440);
  EXPECT_GT(best, 50 * strongestElsewhere);
  // Its neighbours a few hertz off are much weaker: the pitch is 440, not near it.
  EXPECT_GT(best, 10 * power_at(audio, from, to, 437, WAV_RATE));
  EXPECT_GT(best, 10 * power_at(audio, from, to, 443, WAV_RATE));
}

}  // namespace
