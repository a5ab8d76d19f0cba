// Where the speaker's sound goes on the page's audio clock.
//
// Web Audio plays each piece from a given frame of its clock. The pieces follow one another with
// no gap; what lies scheduled beyond the present frame is the queue, which plan_audio keeps near
// its lead. The browser renders ahead in bursts (of about 10 ms) from the sound being played, so
// the first CUSHION_MS after the present frame (as AudioClock gives it) count as the sound card's
// own buffer, not as queue: a piece that starts there may be too late to play whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// The audio clock as the program's sound sees it. The browser renders its sound in bursts of a
// few render quanta, and its clock shows what it has rendered: up to a burst ahead of what is
// being played. Between readings the position is carried on by the host's clock at the audio
// rate, never ahead of the clock shown nor more than LONGEST_STEP_MS behind it: it follows the
// sound as it is played, not the bursts.
class AudioClock {
 public:
  static constexpr double LONGEST_STEP_MS = 20.0;

  explicit AudioClock(int sampleRate);
  // The clock shows `shownFrame` at host time `hostNs`: its frame at that moment.
  int64_t frame_at(int64_t shownFrame, uint64_t hostNs);

 private:
  int rate_;
  int64_t longestStep_;
  int64_t frame_ = -1;  // the frame given last, and when
  uint64_t at_ = 0;
};

class AudioSchedule {
 public:
  static constexpr double CUSHION_MS = 15.0;

  struct Placement {
    int64_t startFrame = 0;  // where the kept part of the piece starts on the audio clock
    size_t skip = 0;         // samples dropped from the piece's start
    size_t count = 0;        // samples played (0: nothing to play)
  };

  explicit AudioSchedule(int sampleRate);
  // Nothing scheduled (a new run).
  void clear() { end_ = 0; }

  // Places a piece of `piece` samples (`audible`: not all silence), the clock being at `clockFrame`.
  Placement place(int64_t clockFrame, size_t piece, bool audible);
  // Samples scheduled beyond the cushion.
  size_t queued(int64_t clockFrame) const;
  // The frame after the last one scheduled.
  int64_t end() const { return end_; }

 private:
  int rate_;
  int64_t cushion_;
  int64_t end_ = 0;
};

}  // namespace pc
