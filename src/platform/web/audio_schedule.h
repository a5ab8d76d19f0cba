// Where the speaker's sound goes on the page's audio clock.
//
// Web Audio plays each piece from a given frame of its clock. The pieces follow one another with
// no gap; what lies scheduled beyond the present frame is the queue, which plan_audio keeps near
// its lead. The browser renders a little ahead of its clock, so the first CUSHION_MS after the
// present frame count as the sound card's own buffer, not as queue: a piece that starts there is
// already too late to play whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

class AudioSchedule {
 public:
  static constexpr double CUSHION_MS = 10.0;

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
