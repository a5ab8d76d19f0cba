// The PC speaker as it is heard: the speaker's level over time (disconnected, channel 2 output low
// or high) turned into audio samples.
//
// Every change of level is a step. Steps are drawn band-limited (each step is a windowed-sinc
// step taken from a table of fractional positions), so square-wave tones have no audible
// aliasing. The result then goes through what a real speaker does to it: a low-pass of several
// poles near 7 kHz, which turns the pulse-width playback of sampled sound into the music and
// removes its carrier near 18 kHz, and a gentle high-pass near 20 Hz that removes DC.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/speaker.h"

namespace pc {

class SpeakerStream {
 public:
  // Sample rates are kept within 8000..192000. Sample n of the stream shows the speaker at
  // `start` + n / sampleRate seconds (plus a fixed delay of about 16 samples through the filters).
  explicit SpeakerStream(int sampleRate, Clocks start = 0);

  // Feeds the next change of level (times in order; a change earlier than the previous one or
  // than the time already rendered is taken as happening then). Levels are -1, 0, +1.
  void add(const LevelChange& c);
  // Appends the samples covering time up to `t`: all samples n with start + n / rate < t.
  // Every change before `t` must have been added. Continues seamlessly from the previous call.
  void render_until(Clocks t, std::vector<float>& out);

  int sample_rate() const { return rate_; }
  Clocks rendered_until() const { return renderedTime_; }
  uint64_t samples_rendered() const { return next_; }

 private:
  struct Position {
    uint64_t sample;  // whole samples since start
    double frac;      // 0 <= frac < 1
    bool exact;       // frac is exactly 0
  };
  // Speaker: two biquads of a 4-pole Butterworth low-pass, then a one-pole high-pass.
  struct Biquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  };
  struct Speaker {
    Biquad a, b;
    double hpCoef = 0;
    double s1a = 0, s2a = 0, s1b = 0, s2b = 0, hpIn = 0, hpOut = 0;
  };
  Position position(Clocks t) const;
  void apply_step(int8_t newLevel, const Position& pos);

  int rate_;
  Clocks start_;
  Clocks renderedTime_;
  Clocks lastAdded_;
  int8_t queuedLevel_ = 0;  // level after every change added so far
  int8_t level_ = 0;        // level after every change drawn into the buffer so far
  std::vector<LevelChange> pending_;  // changes not yet drawn, from pendingHead_ on
  size_t pendingHead_ = 0;

  // Band-limited steps not yet emitted: buffer_[i] is the change of the output at sample
  // bufferBase_ + i.
  std::vector<float> buffer_;
  uint64_t bufferBase_ = 0;
  uint64_t next_ = 0;       // next sample to emit
  uint64_t quietFrom_ = 0;  // from this sample on no step is pending
  double value_ = 0.0;      // the band-limited level at the last emitted sample
  Speaker speaker_;
};

// Renders a speaker timeline over [from, to) at a sample rate (starting from silence at `from`
// when the speaker was off then).
std::vector<float> render_speaker(const std::vector<SpeakerState>& timeline, Clocks from, Clocks to,
                                  int sampleRate);

}  // namespace pc
