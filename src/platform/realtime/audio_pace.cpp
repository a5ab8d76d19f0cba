/*
 * Steers a Pacer by readings of an audio clock. Each accepted reading goes through keep into a
 * small ring; observe takes the pace from the oldest one kept and corrects it by the drift from
 * the anchor. Leaving the bounds or calling stop puts the pace back to 1.
 */
#include "platform/realtime/audio_pace.h"

#include <algorithm>

namespace pc {

namespace {

double seconds(AudioPace::HostClock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

void AudioPace::observe(Pacer& pacer, HostClock::time_point t, double audioSeconds) {
  if (seen_ && audioSeconds <= lastAudio_) return;
  seen_ = true;
  lastAudio_ = audioSeconds;
  const HostClock::time_point now = pacer.now();
  if (t > now + FARTHEST_READING || t + FARTHEST_READING < now) return;
  keep(Reading{t, audioSeconds});
  if (!anchored_) {
    anchored_ = true;
    anchorVirtual_ = pacer.at(t);
    anchorAudio_ = audioSeconds;
  }
  const Reading& oldest = kept_[keptFirst_];
  if (t - oldest.t < FIRST_SPAN) return;
  clockPace_ = (audioSeconds - oldest.audio) / seconds(t - oldest.t);
  const bool outOfBounds = clockPace_ < SLOWEST || clockPace_ > FASTEST;
  // Counted only on the way out of bounds, not at each reading there.
  if (outOfBounds && !outOfBounds_) ++fallbacks_;
  outOfBounds_ = outOfBounds;
  if (outOfBounds) {
    release(pacer);
    anchored_ = false;  // the relation starts again once the pace is back within bounds
    return;
  }
  const double hz = static_cast<double>(PIT_HZ);
  const double related = static_cast<double>(anchorVirtual_) + (audioSeconds - anchorAudio_) * hz;
  distance_ = (static_cast<double>(pacer.at(t)) - related) / hz;
  // Virtual time 0.05 s ahead gives -0.2, so the pacer runs at 0.8 of the clock's pace; from
  // 0.0625 s on the limit holds.
  const double correction = std::clamp(-distance_ / CORRECTION_SECONDS, -MOST_CORRECTION, MOST_CORRECTION);
  following_ = true;
  pacer.set_pace(clockPace_ * (1 + correction));
}

void AudioPace::stop(Pacer& pacer) {
  keptCount_ = 0;
  keptFirst_ = 0;
  anchored_ = false;
  outOfBounds_ = false;
  distance_ = 0;
  release(pacer);
}

void AudioPace::keep(const Reading& r) {
  if (keptCount_ > 0) {
    const Reading& latest = kept_[(keptFirst_ + keptCount_ - 1) % KEPT];
    if (r.t - latest.t < SPAN / (KEPT - 1)) return;
  }
  if (keptCount_ < KEPT) {
    kept_[(keptFirst_ + keptCount_++) % KEPT] = r;
  } else {
    // When full, the oldest reading is overwritten and the next oldest becomes the first.
    kept_[keptFirst_] = r;
    keptFirst_ = (keptFirst_ + 1) % KEPT;
  }
}

void AudioPace::release(Pacer& pacer) {
  following_ = false;
  pacer.set_pace(1);
}

}  // namespace pc
