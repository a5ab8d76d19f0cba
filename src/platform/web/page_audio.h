// The speaker through Web Audio: the speaker's sound (SpeakerFeed) placed on the page's audio
// clock (AudioSchedule) and played from there, with the figures of what was played.
#pragma once

#include <cstdint>

#include "platform/pc/clocks.h"
#include "platform/realtime/pacer.h"
#include "platform/realtime/speaker_feed.h"
#include "platform/web/audio_schedule.h"

namespace pc {

class Speaker;

class PageAudio {
 public:
  // A new run: the sound starts afresh at virtual time 0, at the page's present rate.
  void restart();
  // Renders the speaker up to `now` and plays it, at most every FEED_INTERVAL while it sounds.
  // `hostNow`: the host's present moment in virtual time, for the latency figure. Returns how
  // long until it is to be fed again (NEVER: not while the speaker is quiet).
  Clocks feed(Speaker& speaker, Clocks now, Clocks hostNow);

  int sample_rate() const { return speaker_.sample_rate(); }
  uint64_t samples_played() const { return samplesPlayed_; }
  uint64_t audible_samples() const { return audibleSamples_; }
  // Samples of sound left out to keep the queue short.
  uint64_t sound_dropped() const { return soundDropped_; }
  // From the speaker starting to sound until the loudspeaker plays it, at worst, in milliseconds.
  double worst_latency_ms() const { return worstLatencyMs_; }

 private:
  // The page's sound runs at `rate` (0: none) from virtual moment `now`.
  void start_stream(Clocks now, int rate);

  SpeakerFeed speaker_;
  AudioSchedule schedule_{48000};
  AudioClock audioClock_{48000};
  Pacer::HostClock::time_point lastFeed_{};
  uint64_t samplesPlayed_ = 0, audibleSamples_ = 0, soundDropped_ = 0;
  double worstLatencyMs_ = 0;
  double deviceLatencyMs_ = 0;  // the browser's and the device's own
};

}  // namespace pc
