// The speaker's sound for a machine that plays it as it happens, rendered piece by piece.
//
// Each piece covers the virtual time from the end of the one before to the present moment, drawn
// band-limited by the speaker renderer; what has been rendered is forgotten by the speaker. While
// the speaker has been quiet for QUIET_AFTER and nothing is left to play, nothing is rendered, and
// the stream starts afresh with the next sound: an idle program costs nothing.
#pragma once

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

  struct Piece {
    Clocks start = 0;            // the virtual moment of the first sample
    std::vector<float> samples;  // at the feed's rate
    bool audible = false;        // not all silence
    Clocks onset = NEVER;        // when the speaker began to sound within the piece
  };

  // `sampleRate` 0: no sound device; the speaker is only kept from growing.
  explicit SpeakerFeed(int sampleRate = 0);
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
  // A stream of sound is being rendered (from a piece with sound until a long silence).
  bool streaming() const { return stream_ != nullptr; }

 private:
  int rate_ = 0;
  std::unique_ptr<SpeakerStream> stream_;  // null: starts afresh with the next piece
  Clocks fedTo_ = 0;
  int8_t lastLevel_ = 0;
  Piece piece_;
};

}  // namespace pc
