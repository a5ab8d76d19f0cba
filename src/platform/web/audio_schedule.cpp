#include "platform/web/audio_schedule.h"

#include <algorithm>

#include "platform/realtime/audio_plan.h"

namespace pc {

AudioSchedule::AudioSchedule(int sampleRate)
    : rate_(std::max(sampleRate, 1)), cushion_(static_cast<int64_t>(CUSHION_MS * rate_ / 1000.0)) {}

size_t AudioSchedule::queued(int64_t clockFrame) const {
  const int64_t earliest = clockFrame + cushion_;
  return end_ > earliest ? static_cast<size_t>(end_ - earliest) : 0;
}

AudioSchedule::Placement AudioSchedule::place(int64_t clockFrame, size_t piece, bool audible) {
  const size_t waiting = queued(clockFrame);
  const AudioPlan plan = plan_audio(waiting, piece, audible, rate_);
  // A queue that ran dry starts again after the cushion and the plan's lead of silence, which
  // the clock plays by itself.
  if (waiting == 0) end_ = clockFrame + cushion_ + static_cast<int64_t>(plan.leadSilence);
  Placement p;
  p.skip = std::min(plan.skip, piece);
  p.count = piece - p.skip;
  p.startFrame = end_;
  end_ += static_cast<int64_t>(p.count);
  return p;
}

}  // namespace pc
