/*
 * Turns the speaker's level changes into consecutive pieces of samples. fedTo_ marks where the
 * last piece ended, and the next render picks up there. stream_ lives across pieces while sound
 * lasts; a drained long silence or a restart drops it, and a later piece builds another.
 */
#include "platform/realtime/speaker_feed.h"

#include <algorithm>

#include "platform/speaker_render.h"

namespace pc {

SpeakerFeed::SpeakerFeed(int sampleRate, StreamStart start) : streamStart_(start), rate_(sampleRate) {}

// Defined here because the header only declares SpeakerStream, and unique_ptr needs the whole type
// to delete it.
SpeakerFeed::~SpeakerFeed() = default;

void SpeakerFeed::restart(Clocks now, int sampleRate) {
  rate_ = sampleRate;
  stream_.reset();
  fedTo_ = now;
  lastLevel_ = 0;
}

bool SpeakerFeed::sounding(const Speaker& speaker, Clocks now) {
  const auto& timeline = speaker.timeline();
  if (timeline.empty()) return false;
  const SpeakerState& last = timeline.back();
  return last.connected || now < last.time + QUIET_AFTER;
}

const SpeakerFeed::Piece* SpeakerFeed::render(Speaker& speaker, Clocks now, bool drained) {
  if (now <= fedTo_) return nullptr;
  const Clocks from = fedTo_;
  // Moved on before the early returns below, so a span with nothing to play is not asked for
  // again.
  fedTo_ = now;
  if (rate_ <= 0) {
    speaker.forget_before(now);
    return nullptr;
  }
  speaker.changes(from, now, changes_);
  const std::vector<LevelChange>& changes = changes_;
  const bool silent = changes.size() <= 1 && (changes.empty() || changes.front().level == 0);
  if (silent && drained && !sounding(speaker, now)) {
    // A long silence: nothing to render; the stream starts afresh with the next sound.
    stream_.reset();
    lastLevel_ = 0;
    speaker.forget_before(now);
    return nullptr;
  }
  Clocks start = from;
  if (!stream_) {
    if (streamStart_ == StreamStart::AT_SOUND) {
      for (const LevelChange& c : changes) {
        if (c.level != 0) {
          start = std::max(from, c.time);
          break;
        }
      }
    }
    stream_ = std::make_unique<SpeakerStream>(rate_, start);
  }
  piece_.start = start;
  piece_.onset = NEVER;
  for (const LevelChange& c : changes) {
    stream_->add(c);
    // lastLevel_ carries over from the piece before, so a tone held across the boundary sets no
    // onset.
    if (lastLevel_ == 0 && c.level != 0 && piece_.onset == NEVER) piece_.onset = c.time;
    lastLevel_ = c.level;
  }
  piece_.samples.clear();
  stream_->render_until(now, piece_.samples);
  speaker.forget_before(now);
  piece_.audible = false;
  for (const float s : piece_.samples) {
    if (s > QUIET_LEVEL || s < -QUIET_LEVEL) {
      piece_.audible = true;
      break;
    }
  }
  return piece_.samples.empty() ? nullptr : &piece_;
}

double sound_latency_ms(Clocks onset, Clocks hostNow, double samplesAhead, int rate) {
  // An onset after hostNow counts as no wait; 480 samples ahead at 48000 add 10 ms.
  const double waited = ms_from_clocks(hostNow > onset ? hostNow - onset : 0);
  return waited + (rate > 0 ? std::max(samplesAhead, 0.0) * 1000.0 / rate : 0.0);
}

}  // namespace pc
