#include "platform/web/page_audio.h"

#include <algorithm>
#include <chrono>

#include "platform/pc/speaker.h"
#include "platform/web/page.h"

namespace pc {

namespace {

using HostClock = Pacer::HostClock;

Clocks clocks_of(HostClock::duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return ns > 0 ? clocks_from_ns(static_cast<uint64_t>(ns)) : 0;
}

uint64_t ns_since_epoch(HostClock::time_point t) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

}  // namespace

void PageAudio::restart() {
  samplesPlayed_ = audibleSamples_ = soundDropped_ = 0;
  worstLatencyMs_ = 0;
  deviceLatencyMs_ = page_audio_latency() * 1000.0;
  start_stream(0, page_audio_frame() >= 0 ? page_audio_rate() : 0);
}

void PageAudio::start_stream(Clocks now, int rate) {
  speaker_.restart(now, rate);
  schedule_ = AudioSchedule(rate);
  audioClock_ = AudioClock(rate);
}

Clocks PageAudio::feed(Speaker& speaker, Clocks now, Clocks hostNow) {
  const bool sounding = SpeakerFeed::sounding(speaker, now);
  const auto t = HostClock::now();
  if (sounding && t - lastFeed_ < SpeakerFeed::FEED_INTERVAL) return clocks_of(SpeakerFeed::FEED_INTERVAL - (t - lastFeed_)) + 1;
  lastFeed_ = t;
  const double clock = page_audio_frame();
  const int rate = clock >= 0 ? page_audio_rate() : 0;
  // The page's sound has stopped, or started again: the stream starts afresh.
  if (rate != speaker_.sample_rate()) start_stream(now, rate);
  const int64_t clockFrame = audioClock_.frame_at(static_cast<int64_t>(clock), ns_since_epoch(t));
  const SpeakerFeed::Piece* piece = speaker_.render(speaker, now, schedule_.end() <= clockFrame);
  if (piece) {
    const AudioSchedule::Placement at = schedule_.place(clockFrame, piece->samples.size(), piece->audible);
    if (piece->audible) soundDropped_ += at.skip;
    if (at.count > 0) {
      page_audio_play(piece->samples.data() + at.skip, static_cast<int>(at.count), static_cast<double>(at.startFrame));
      samplesPlayed_ += at.count;
      if (piece->audible) audibleSamples_ += at.count;
    }
    const double onsetIndex = piece->onset == NEVER ? -1.0 : piece->index_of(piece->onset, rate);
    if (onsetIndex >= static_cast<double>(at.skip) && at.count > 0) {
      // Its place in the queue, and then the browser's and the device's own latency.
      const double queued = static_cast<double>(at.startFrame - clockFrame) + onsetIndex - static_cast<double>(at.skip);
      const double ms = sound_latency_ms(piece->onset, hostNow, queued, rate) + deviceLatencyMs_;
      worstLatencyMs_ = std::max(worstLatencyMs_, ms);
    }
  }
  return sounding ? clocks_of(SpeakerFeed::FEED_INTERVAL) : NEVER;
}

}  // namespace pc
