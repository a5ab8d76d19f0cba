/*
 * Converts the intro tune between WAV files and the game's unsigned 8-bit mono samples at
 * TUNE_RATE. An edited WAV is split into chunks, mixed to one channel, resampled and scaled into
 * TUNE_LOW to TUNE_HIGH, unless it already has the game's form and is copied as it is. The game's
 * own file is read differently: a fixed lead-in is skipped without looking at it, and the rest are
 * samples. Readers return an empty string on success and otherwise the reason for refusal.
 */
#include "karmu_art/tune_files.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "karmu_art/game_pictures.h"

namespace modding {

namespace fs = std::filesystem;

namespace {

// Reads a little-endian number: bytes 44 AC (hex) give 0xAC44, or 44100. The cast to uint8_t stops
// a char above 127 from being sign-extended over the higher bytes. The caller makes sure that the
// bytes exist.
uint32_t le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
  return v;
}

bool read_whole(const fs::path& file, std::string& bytes) {
  std::error_code ec;
  // Refuses folders too, which some platforms let a stream open.
  if (!fs::is_regular_file(file, ec)) return false;
  std::ifstream in(file, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// What parse_wav found: after it succeeds, format is 1 for PCM or 3 for float. The data is the raw
// interleaved sound and may end in the middle of a frame.
struct WavSound {
  int format = 0, channels = 0, rate = 0, bits = 0;
  std::string data;
};

std::string parse_wav(const std::string& b, WavSound& w) {
  if (b.empty()) return "empty";
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return "not a WAV file";
  bool haveFormat = false, haveData = false;
  // Walks the chunks in whatever order they come and passes over unknown ones. The format and the
  // sound are judged only after the loop, since either may come first.
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const size_t size = le(b, at + 4, 4);
    const size_t body = at + 8;
    const size_t length = std::min(size, b.size() - body);  // a data chunk cut short is read as far as it goes
    if (id == "fmt " && length >= 16) {
      w.format = static_cast<int>(le(b, body, 2));
      w.channels = static_cast<int>(le(b, body + 2, 2));
      w.rate = static_cast<int>(le(b, body + 4, 4));
      w.bits = static_cast<int>(le(b, body + 14, 2));
      // 0xFFFE marks the extensible header, where the real format is in the first two bytes of the
      // GUID at offset 24, so at least 26 bytes are needed.
      if (w.format == 0xFFFE && length >= 26) w.format = static_cast<int>(le(b, body + 24, 2));
      haveFormat = true;
    } else if (id == "data" && !haveData) {
      w.data = b.substr(body, length);
      haveData = true;
    }
    // Chunks are padded to an even length: a size of 5 moves on by 6. The declared size is used
    // here, not the shortened length, so a chunk that is cut short ends the walk.
    at = body + size + (size & 1);
  }
  if (!haveFormat || !haveData) return "a WAV file without its format or its sound";
  const bool pcm = w.format == 1 && (w.bits == 8 || w.bits == 16 || w.bits == 24 || w.bits == 32);
  const bool floats = w.format == 3 && (w.bits == 32 || w.bits == 64);
  if (!pcm && !floats) return "a WAV of a kind not read here (format " + std::to_string(w.format) + ", " +
                              std::to_string(w.bits) + " bits): save it as PCM or float";
  if (w.channels < 1 || w.channels > 16) return "a WAV of " + std::to_string(w.channels) + " channels";
  if (w.rate < 1000 || w.rate > 384000) return "a WAV at " + std::to_string(w.rate) + " samples a second";
  return "";
}

// The sound mixed to one channel, -1..1.
std::vector<float> mono(const WavSound& w) {
  const int bytes = w.bits / 8;
  // The division drops an incomplete last frame: 7 bytes of 16-bit stereo hold one frame of 4
  // bytes.
  const size_t frames = w.data.size() / (static_cast<size_t>(bytes) * w.channels);
  std::vector<float> out(frames);
  for (size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (int c = 0; c < w.channels; ++c) {
      const size_t at = (f * w.channels + c) * bytes;
      const uint32_t v = le(w.data, at, bytes);
      double x;
      if (w.format == 3 && bytes == 4) {
        float fl;
        std::memcpy(&fl, &v, 4);
        x = fl;
      } else if (w.format == 3) {
        double d;
        std::memcpy(&d, w.data.data() + at, 8);
        x = d;
      } else if (bytes == 1) {
        // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -1 and 255 becomes
        // about 0.99.
        x = (static_cast<int>(v) - 128) / 128.0;
      } else {
        // Shifting the sample to the top of 32 bits puts its sign bit in place for every width:
        // 24-bit 0x800000 becomes 0x80000000, which is -1.
        const int shift = 32 - w.bits;
        x = static_cast<int32_t>(v << shift) / 2147483648.0;
      }
      // A float file can hold NaN or infinity; such a sample counts as silence, as it would
      // otherwise spoil the whole frame's mix and its neighbours in the resampler.
      sum += std::isfinite(x) ? x : 0.0;
    }
    out[f] = static_cast<float>(sum / w.channels);
  }
  return out;
}

// Sound at `rate` resampled to the game's rate through a long Kaiser-windowed filter.
std::vector<float> resample(const std::vector<float>& in, int rate) {
  if (rate == TUNE_RATE || in.empty()) return in;
  SwrContext* swr = nullptr;
  AVChannelLayout layout = AV_CHANNEL_LAYOUT_MONO;
  if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, TUNE_RATE, &layout, AV_SAMPLE_FMT_FLT, rate, 0,
                          nullptr) < 0) {
    return {};
  }
  // The filter options take effect in swr_init, so they have to be set before it.
  av_opt_set_int(swr, "filter_size", 64, 0);
  av_opt_set_int(swr, "phase_shift", 12, 0);
  av_opt_set_double(swr, "cutoff", 0.95, 0);
  av_opt_set_int(swr, "filter_type", SWR_FILTER_TYPE_KAISER, 0);
  av_opt_set_int(swr, "kaiser_beta", 9, 0);
  std::vector<float> out;
  if (swr_init(swr) >= 0) {
    // The resampler's own upper bound for this input, plus 64 samples of room; the vector is cut
    // to the real count at the end.
    out.resize(static_cast<size_t>(swr_get_out_samples(swr, static_cast<int>(in.size()))) + 64);
    const uint8_t* source = reinterpret_cast<const uint8_t*>(in.data());
    uint8_t* target = reinterpret_cast<uint8_t*>(out.data());
    int n = swr_convert(swr, &target, static_cast<int>(out.size()), &source, static_cast<int>(in.size()));
    int total = std::max(n, 0);
    target = reinterpret_cast<uint8_t*>(out.data() + total);
    // A null input flushes the resampler. Without this call the end of the tune, still held in the
    // filter, would be missing.
    n = swr_convert(swr, &target, static_cast<int>(out.size()) - total, nullptr, 0);  // what the filter holds
    total += std::max(n, 0);
    out.resize(static_cast<size_t>(total));
  }
  swr_free(&swr);
  return out;
}

}  // namespace

std::string read_tune_wav(const fs::path& file, std::vector<uint8_t>& samples) {
  std::string bytes;
  if (!read_whole(file, bytes)) return "missing or not a file";
  WavSound w;
  const std::string bad = parse_wav(bytes, w);
  if (!bad.empty()) return bad;
  samples.clear();
  // Every condition must hold for the bytes to be taken unchanged; a single sample outside the
  // range sends the whole file through the conversion below, which rescales all of it.
  if (w.format == 1 && w.bits == 8 && w.channels == 1 && w.rate == TUNE_RATE &&
      std::all_of(w.data.begin(), w.data.end(), [](char c) {
        return static_cast<uint8_t>(c) >= TUNE_LOW && static_cast<uint8_t>(c) <= TUNE_HIGH;
      })) {
    samples.assign(w.data.begin(), w.data.end());  // the game's own levels
  } else {
    const std::vector<float> sound = mono(w);
    const double seconds = static_cast<double>(sound.size()) / w.rate;
    // Checked before resampling, so an overlong file is refused without that work. One sample of
    // slack allows for rounding; the exact count is tested after the conversion.
    if (seconds * TUNE_RATE > TUNE_MOST_SAMPLES + 1) {
      char text[160];
      std::snprintf(text, sizeof text, "lasts %.1f s; the game plays at most %.1f s of its tune (%zu samples at %d a second)",
                    seconds, static_cast<double>(TUNE_MOST_SAMPLES) / TUNE_RATE, TUNE_MOST_SAMPLES, TUNE_RATE);
      return text;
    }
    // Maps -1 to TUNE_LOW, 0 to the middle and 1 to TUNE_HIGH. The clamp below is needed because
    // float files and the resampling filter can go beyond 1.
    const double middle = (TUNE_LOW + TUNE_HIGH) / 2.0, half = (TUNE_HIGH - TUNE_LOW) / 2.0;
    for (const float x : resample(sound, w.rate)) {
      samples.push_back(static_cast<uint8_t>(std::clamp(std::lround(middle + half * x), long{TUNE_LOW}, long{TUNE_HIGH})));
    }
  }
  // This also covers tunes copied unchanged, which did not pass the length test in seconds.
  if (samples.size() > TUNE_MOST_SAMPLES) {
    return "holds " + std::to_string(samples.size()) + " samples; the game plays at most " +
           std::to_string(TUNE_MOST_SAMPLES);
  }
  return "";
}

bool write_tune_wav(const fs::path& file, const std::vector<uint8_t>& samples) {
  // The dots hold the place of the RIFF size, filled in once the header is complete. The header
  // comes to 44 bytes, so 1000 samples give 44 - 8 + 1000 = 1036. This is not the layout
  // read_game_tune expects: it skips 128 bytes and would lose the first 84 samples.
  std::string h = "RIFF....WAVEfmt ";
  auto put = [&h](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h.push_back(static_cast<char>(v >> (8 * i)));
  };
  // In order: format chunk size, PCM, one channel, sample rate, bytes a second, bytes a frame and
  // bits. One byte a frame makes the two rates equal.
  put(16, 4), put(1, 2), put(1, 2), put(TUNE_RATE, 4), put(TUNE_RATE, 4), put(1, 2), put(8, 2);
  h += "data";
  put(static_cast<uint32_t>(samples.size()), 4);
  const uint32_t riff = static_cast<uint32_t>(h.size() - 8 + samples.size());
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(riff >> (8 * i));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(h.data(), static_cast<std::streamsize>(h.size()));
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
  // Closing flushes the last bytes, so a full disk shows in the stream's state before it is
  // tested.
  out.close();
  return static_cast<bool>(out);
}

std::string read_game_tune(const fs::path& file, std::vector<uint8_t>& samples) {
  std::string bytes;
  if (!read_whole(file, bytes)) return "missing or not a file (the intro plays without music)";
  if (bytes.size() < TUNE_LEAD_IN) return "shorter than its 128-byte lead-in (the intro plays without music)";
  // A longer file is cut at the most the game reads, where read_tune_wav refuses it. A file of
  // 1128 bytes gives 1000 samples, and one of exactly 128 gives an empty tune without an error.
  const size_t n = std::min(bytes.size() - TUNE_LEAD_IN, TUNE_MOST_SAMPLES);
  samples.assign(bytes.begin() + TUNE_LEAD_IN, bytes.begin() + TUNE_LEAD_IN + static_cast<ptrdiff_t>(n));
  return "";
}

}  // namespace modding
