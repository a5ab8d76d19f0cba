#include "platform/web/audio_schedule.h"

#include <algorithm>

#include "platform/realtime/audio_plan.h"

namespace pc {

AudioClock::AudioClock(int sampleRate)
    : rate_(std::max(sampleRate, 1)), longestStep_(static_cast<int64_t>(LONGEST_STEP_MS * rate_ / 1000.0)) {}

int64_t AudioClock::frame_at(int64_t shownFrame, uint64_t hostNs) {
  int64_t frame = shownFrame;
  if (frame_ >= 0) {
    const uint64_t passedNs = hostNs > at_ ? hostNs - at_ : 0;
    const auto passed = static_cast<int64_t>(static_cast<double>(passedNs) * rate_ / 1e9);
    frame = std::clamp(frame_ + passed, shownFrame - longestStep_, shownFrame);
  }
  frame_ = frame;
  at_ = hostNs;
  return frame;
}

AudioSchedule::AudioSchedule(int sampleRate)
    : rate_(std::max(sampleRate, 1)), cushion_(static_cast<int64_t>(CUSHION_MS * rate_ / 1000.0)) {}

size_t AudioSchedule::queued(int64_t clockFrame) const {
  const int64_t earliest = clockFrame + cushion_;
  return end_ > earliest ? static_cast<size_t>(end_ - earliest) : 0;
}

AudioSchedule::Placement AudioSchedule::place(int64_t clockFrame, size_t piece, bool audible) {
  const size_t waiting = queued(clockFrame);
  const AudioPlan plan = plan_audio(waiting, piece, audible, rate_);
  // A queue that ran dry starts again after the cushion and the plan's lead, which the clock
  // plays by itself as silence. The piece ends there: every sample is then heard as long after it
  // was made as the next ones.
  if (waiting == 0) {
    const size_t lead = plan.leadSilence > piece ? plan.leadSilence - piece : 0;
    end_ = clockFrame + cushion_ + static_cast<int64_t>(lead);
  }
  Placement p;
  p.skip = std::min(plan.skip, piece);
  p.count = piece - p.skip;
  p.startFrame = end_;
  end_ += static_cast<int64_t>(p.count);
  return p;
}

}  // namespace pc
