// The speaker's sound for a host that plays it as it happens, rendered piece by piece.
//
// Each piece covers the virtual time from the end of the one before to the present moment, drawn
// band-limited by the speaker renderer; what has been rendered is forgotten by the speaker. While
// the speaker has been quiet for QUIET_AFTER and nothing is left to play, nothing is rendered, and
// the stream starts afresh with the next sound: an idle program costs nothing. The fresh stream
// starts with its piece, or (StreamStart::AT_SOUND) where the sound does, so that the silence
// before it is not played.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pc/clocks.h"
#include "platform/pc/speaker.h"

namespace pc {

class SpeakerStream;

class SpeakerFeed {
 public:
  static constexpr Clocks QUIET_AFTER = clocks_from_ms(250);
  // While the speaker sounds, a host renders it at least this often.
  static constexpr auto FEED_INTERVAL = std::chrono::microseconds(4000);
  // Below this a sample counts as silence.
  static constexpr float QUIET_LEVEL = 1e-4f;

  enum class StreamStart : uint8_t { AT_PIECE, AT_SOUND };

  struct Piece {
    Clocks start = 0;            // the virtual moment of the first sample
    std::vector<float> samples;  // at the feed's rate
    bool audible = false;        // not all silence
    Clocks onset = NEVER;        // when the speaker began to sound within the piece
    // Where virtual moment `t` (not before start) falls in the samples, at `rate`.
    double index_of(Clocks t, int rate) const { return static_cast<double>(t - start) * rate / PIT_HZ; }
  };

  // `sampleRate` 0: no sound device; the speaker is only kept from growing.
  explicit SpeakerFeed(int sampleRate = 0, StreamStart start = StreamStart::AT_PIECE);
  ~SpeakerFeed();
  SpeakerFeed(const SpeakerFeed&) = delete;
  SpeakerFeed& operator=(const SpeakerFeed&) = delete;

  int sample_rate() const { return rate_; }
  // A new run (or a new device at `sampleRate`): the next piece starts at `now`.
  void restart(Clocks now, int sampleRate);
  void restart(Clocks now) { restart(now, rate_); }
  // The speaker sounds, or stopped less than QUIET_AFTER before `now`.
  static bool sounding(const Speaker& speaker, Clocks now);
  // The piece from the end of the last one to `now`; null when there is nothing to play (no time
  // has passed, no device, or a long silence while nothing is left to play: `drained`).
  const Piece* render(Speaker& speaker, Clocks now, bool drained);
  Clocks rendered_to() const { return fedTo_; }
  // The last render found a long silence (or there is no device): the stream starts afresh.
  bool resting() const { return !stream_; }

 private:
  StreamStart streamStart_;
  int rate_ = 0;
  std::unique_ptr<SpeakerStream> stream_;  // null: starts afresh with the next piece
  Clocks fedTo_ = 0;
  int8_t lastLevel_ = 0;
  std::vector<LevelChange> changes_;  // the speaker's, over the piece being rendered
  Piece piece_;
};

// From the speaker starting to sound at `onset` to the loudspeaker playing it: the time it took
// to be rendered (to `hostNow`, the host's present in virtual time), then `samplesAhead` samples
// played before it at `rate` (the queue, the device's buffer), in milliseconds.
double sound_latency_ms(Clocks onset, Clocks hostNow, double samplesAhead, int rate);

}  // namespace pc
