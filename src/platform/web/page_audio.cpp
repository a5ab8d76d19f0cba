#include "platform/web/page_audio.h"

#include <emscripten/emscripten.h>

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

}  // namespace

void PageAudio::restart() {
  wake();
  quietSince_ = 0;
  samplesPlayed_ = audibleSamples_ = soundDropped_ = 0;
  worstLatencyMs_ = 0;
  deviceLatencyMs_ = page_audio_latency() * 1000.0;
  leadSeconds_ = page_audio_lead();
  speaker_.restart(0, page_audio_frame() >= 0 ? page_audio_rate() : 0);
}

Clocks PageAudio::feed(Speaker& speaker, Clocks now, Clocks hostNow) {
  const bool sounding = SpeakerFeed::sounding(speaker, now);
  if (sounding) wake();
  const auto t = HostClock::now();
  const HostClock::duration interval = feed_interval();
  if (sounding && t - lastFeed_ < interval) return clocks_of(interval - (t - lastFeed_)) + 1;
  // A program behind real time moves its virtual time on slowly: its sound waits until it makes
  // a piece worth a message to the player.
  if (sounding && streaming() && now < speaker_.rendered_to() + SHORTEST_PIECE) return clocks_of(interval);
  lastFeed_ = t;
  leadSeconds_ = page_audio_lead();
  const int rate = page_audio_frame() >= 0 ? page_audio_rate() : 0;
  // The page's sound has stopped, or started again: the stream starts afresh.
  if (rate != speaker_.sample_rate()) speaker_.restart(now, rate);
  // The page's player plays every piece whole, one after the other; a stream ends after a long
  // silence, and the next one starts with its sound.
  const bool wasStreaming = streaming();
  const SpeakerFeed::Piece* piece = speaker_.render(speaker, now, true);
  if (piece) {
    send(*piece, !wasStreaming, hostNow);
  } else if (wasStreaming && !streaming()) {
    page_audio_end();
    quietSince_ = now;
  }
  soundDropped_ = static_cast<uint64_t>(page_audio_dropped());
  if (sounding) return clocks_of(feed_interval());
  if (resting_ || rate <= 0 || streaming()) return NEVER;
  if (now - quietSince_ < REST_AFTER) return quietSince_ + REST_AFTER - now;
  resting_ = true;
  page_audio_rest();
  return NEVER;
}

HostClock::duration PageAudio::feed_interval() const {
  const auto quarter = std::chrono::duration_cast<HostClock::duration>(std::chrono::duration<double>(leadSeconds_ * LEAD_SHARE));
  return std::max<HostClock::duration>(SpeakerFeed::FEED_INTERVAL, quarter);
}

void PageAudio::send(const SpeakerFeed::Piece& piece, bool start, Clocks hostNow) {
  const int rate = speaker_.sample_rate();
  page_audio_send(piece.samples.data(), static_cast<int>(piece.samples.size()), start ? 1 : 0);
  samplesPlayed_ += piece.samples.size();
  if (piece.audible) audibleSamples_ += piece.samples.size();
  if (piece.onset != NEVER) {
    // The time it took to be rendered, the player's lead, and then the browser's and the
    // device's own latency.
    const double ms = sound_latency_ms(piece.onset, hostNow, leadSeconds_ * rate, rate) + deviceLatencyMs_;
    worstLatencyMs_ = std::max(worstLatencyMs_, ms);
  }
}

void PageAudio::pace(Pacer& pacer) {
  const HostClock::time_point now = pacer.now();
  if (now - clockReadAt_ < CLOCK_READ_INTERVAL) return;
  clockReadAt_ = now;
  double hostMs = 0, audioSeconds = 0;
  if (!page_audio_clock(&hostMs, &audioSeconds)) {
    clock_.stop(pacer);
    return;
  }
  // The reading's moment on the host's clock, from its distance to the page's present.
  const auto before = std::chrono::duration<double, std::milli>(emscripten_get_now() - hostMs);
  clock_.observe(pacer, now - std::chrono::duration_cast<HostClock::duration>(before), audioSeconds);
}

void PageAudio::finish(Speaker& speaker, Clocks now) {
  if (resting_) return;
  const int rate = page_audio_frame() >= 0 ? page_audio_rate() : 0;
  if (rate > 0 && rate == speaker_.sample_rate()) {
    const bool wasStreaming = streaming();
    if (const SpeakerFeed::Piece* piece = speaker_.render(speaker, now, true)) send(*piece, !wasStreaming, now);
    if (wasStreaming || streaming()) page_audio_end();
  }
  speaker_.restart(now);
  resting_ = true;
  page_audio_rest_after(static_cast<double>(ms_from_clocks(REST_AFTER)));
}

void PageAudio::wake_for_input(Clocks now) {
  quietSince_ = std::max(quietSince_, now);
  wake();
}

void PageAudio::wake() {
  if (!resting_) return;
  resting_ = false;
  page_audio_wake();
}

}  // namespace pc
