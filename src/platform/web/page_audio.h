// The speaker through Web Audio: the speaker's sound (SpeakerFeed) sent piece by piece to the
// page's player (one AudioWorklet, web/audio_worklet.js), which plays every piece whole after the
// one before, with the figures of what was played. After a long silence the page's sound rests.
// While it runs, virtual time follows its audio clock (AudioPace).
#pragma once

#include <cstdint>

#include "platform/pc/clocks.h"
#include "platform/realtime/audio_pace.h"
#include "platform/realtime/pacer.h"
#include "platform/realtime/speaker_feed.h"

namespace pc {

class Speaker;

class PageAudio {
 public:
  // A new run: the sound starts afresh at virtual time 0, at the page's present rate.
  void restart();
  // Renders the speaker up to `now` and sends it to the page's player, piece by piece while it
  // sounds. `hostNow`: the host's present moment in virtual time, for the latency figure.
  // Returns how long until it is to be fed again (NEVER: not while the speaker is quiet and the
  // sound rests).
  Clocks feed(Speaker& speaker, Clocks now, Clocks hostNow);
  // A stream of sound is being played (from a piece with sound until a long silence).
  bool streaming() const { return !speaker_.resting(); }
  // After REST_AFTER without a sound the page's sound rests (its threads stop); it wakes before
  // the next sound is sent, or earlier, at input that may bring one (a button or a key pressed
  // at `now`), so that the waking is over when the sound comes.
  static constexpr Clocks REST_AFTER = clocks_from_ms(2000);
  // A piece of a stream covers at least this much virtual time, and the pieces go at most every
  // SpeakerFeed::FEED_INTERVAL or LEAD_SHARE of the player's lead, whichever is longer: each
  // piece is a message, work for the page, and a player that had to grow its lead (a busy
  // device) rides out longer gaps between them.
  static constexpr Clocks SHORTEST_PIECE = clocks_from_ms(2);
  static constexpr double LEAD_SHARE = 0.25;
  void wake_for_input(Clocks now);
  // The run has ended at `now`: what the speaker sounded until then is sent, the stream ends,
  // and the page's sound rests REST_AFTER later (the report screen makes no sound).
  void finish(Speaker& speaker, Clocks now);
  bool resting() const { return resting_; }

  // Virtual time's pace (the pacer's) from a reading of the audio clock while the page's sound
  // runs, the host's clock's otherwise; the clock is read at most every CLOCK_READ_INTERVAL (a
  // call out to the browser).
  static constexpr auto CLOCK_READ_INTERVAL = std::chrono::milliseconds(5);
  void pace(Pacer& pacer);
  // The pacer's clock was laid onto virtual time afresh.
  void pacer_started() { clock_.start_over(); }
  const AudioPace& clock() const { return clock_; }

  int sample_rate() const { return speaker_.sample_rate(); }
  uint64_t samples_played() const { return samplesPlayed_; }
  uint64_t audible_samples() const { return audibleSamples_; }
  // Samples of sound the page's player left out (since the page opened).
  uint64_t sound_dropped() const { return soundDropped_; }
  // From the speaker starting to sound until the loudspeaker plays it, at worst, in milliseconds.
  double worst_latency_ms() const { return worstLatencyMs_; }

 private:
  SpeakerFeed speaker_;
  AudioPace clock_;
  Pacer::HostClock::time_point clockReadAt_{};  // when the audio clock was last read
  Pacer::HostClock::time_point lastFeed_{};
  uint64_t samplesPlayed_ = 0, audibleSamples_ = 0, soundDropped_ = 0;
  double worstLatencyMs_ = 0;
  double deviceLatencyMs_ = 0;  // the browser's and the device's own
  double leadSeconds_ = 0;      // the player's lead, as read at the last piece
  Pacer::HostClock::duration feed_interval() const;
  bool resting_ = false;
  Clocks quietSince_ = 0;       // virtual moment the last stream ended (or input came)
  void wake();
  void send(const SpeakerFeed::Piece& piece, bool start, Clocks hostNow);
};

}  // namespace pc
