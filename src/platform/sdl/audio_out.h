// The speaker on the sound card: the speaker's sound (SpeakerFeed) queued for the card, kept short
// (AudioPlan) so that a tone is heard soon after the program starts it.
//
// After a long silence the feed's stream begins afresh where the next sound does, and the device
// is paused meanwhile: its thread is held (it would otherwise wake
// every few milliseconds to play silence) and let go the moment sound is queued again, which
// then starts with a lead of silence, so without a click. Without a device the program plays
// silent.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pc/clocks.h"
#include "platform/realtime/audio_plan.h"
#include "platform/realtime/speaker_feed.h"

namespace pc {

class Speaker;

class AudioOut {
 public:
  AudioOut();
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // Opens the sound card, its sound starting at virtual moment `now`. Without one, one line on
  // standard error says that the program plays silent.
  void open(Clocks now);
  void close();
  // open() was called (SDL's audio may need SDL_Quit at the end).
  bool tried() const { return tried_; }
  bool is_open() const { return device_ != 0; }
  // The device is paused for a silence.
  bool paused() const { return paused_; }
  int rate() const { return rate_; }

  // The volume, 0 (silence) to 1 (the speaker as rendered): it scales the rendered samples, and
  // changes smoothly over the next piece queued, without a click.
  void set_gain(float gain) { gain_ = gain; }

  // A new run: the sound begins afresh at `now`.
  void restart(Clocks now);
  // The speaker sounds, or fell silent only a moment ago: sound must be fed regularly.
  static bool sounding(const Speaker& speaker, Clocks now) { return SpeakerFeed::sounding(speaker, now); }
  // Renders the speaker up to `now` and queues it for the card (at most every few milliseconds).
  // `hostNow`: the host's present moment in virtual time, for the latency figure.
  void feed(Speaker& speaker, Clocks now, Clocks hostNow);
  // Longest time, over the run, from the speaker starting to sound to that sound leaving for the
  // card's own buffer, plus that buffer (an estimate of what the player hears), in milliseconds.
  double worst_latency_ms() const { return worstLatencyMs_; }

 private:
  using HostClock = std::chrono::steady_clock;

  void pause();
  void resume();
  // What a drop for a card that falls behind leaves queued, after a piece of `piece` samples.
  size_t drop_to(size_t piece) const;
  // Spreads a drop that brings the queue back to the lead over the pieces that follow.
  void catch_up(AudioPlan& plan, size_t piece, size_t queued, bool audible);
  // Queues the piece as the plan has it; the latency figure when the speaker began to sound.
  void queue(const SpeakerFeed::Piece& piece, const AudioPlan& plan, size_t queued, Clocks hostNow);

  bool tried_ = false;
  uint32_t device_ = 0;
  bool paused_ = false;
  int rate_ = 0;
  int cardBuffer_ = 0;  // samples in the card's own buffer
  size_t catchUp_ = 0;  // samples still to drop from the coming pieces
  Clocks onset_ = NEVER;  // the speaker began to sound here; not yet queued
  double worstLatencyMs_ = 0;
  SpeakerFeed feed_{0, SpeakerFeed::StreamStart::AT_SOUND};
  HostClock::time_point lastFeed_{};
  float gain_ = 1.0f;        // the volume asked for
  float queuedGain_ = 1.0f;  // the volume the last sample queued was played at
  std::vector<float> scaled_;
};

}  // namespace pc
