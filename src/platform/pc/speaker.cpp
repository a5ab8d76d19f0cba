/*
 * Records the speaker's control bits and timer channel 2 as a timeline of states, and computes
 * levels from it on demand. A port write or a channel change appends a snapshot stamped with the
 * current time. Queries find the state in force by binary search, so the timeline must stay sorted
 * by time, and work out the waveform from the moment the count was loaded.
 */
#include "platform/pc/speaker.h"

#include <algorithm>

#include "platform/pc/pit.h"
#include "platform/pc/event_source.h"

namespace pc {

namespace {

bool channel2_output(const SpeakerState& s, Clocks t) {
  // One-shot output stays low until the whole count has passed, then stays high; without a count
  // or gate it is low, where the other modes rest high.
  if (s.mode == PIT_ONE_SHOT) {
    if (s.count == 0 || !s.gate) return false;
    return t - s.loaded >= s.count;
  }
  if (s.count == 0 || !s.gate) return true;
  const Clocks phase = (t - s.loaded) % s.count;
  // An odd count gives the extra clock to the high half: count 5 is high for 3 clocks and low for
  // 2.
  if (s.mode == PIT_SQUARE_WAVE) return phase < (s.count + 1) / 2;
  // Low only for the last clock of each period.
  if (s.mode == PIT_RATE) return phase != s.count - 1;
  return true;
}

int8_t level_of(const SpeakerState& s, Clocks t) {
  if (!s.connected) return 0;
  return channel2_output(s, t) ? 1 : -1;
}

// The first state that begins after t.
std::vector<SpeakerState>::const_iterator state_after(const std::vector<SpeakerState>& timeline, Clocks t) {
  return std::upper_bound(timeline.begin(), timeline.end(), t,
                          [](Clocks v, const SpeakerState& s) { return v < s.time; });
}

}  // namespace

int8_t speaker_level_at(const std::vector<SpeakerState>& timeline, Clocks t) {
  auto it = state_after(timeline, t);
  // Before the first state there is nothing to evaluate, so the level is 0.
  if (it == timeline.begin()) return 0;
  return level_of(*(it - 1), t);
}

std::vector<LevelChange> speaker_level_changes(const std::vector<SpeakerState>& timeline, Clocks from,
                                               Clocks to) {
  std::vector<LevelChange> out;
  speaker_level_changes(timeline, from, to, out);
  return out;
}

void speaker_level_changes(const std::vector<SpeakerState>& timeline, Clocks from, Clocks to,
                           std::vector<LevelChange>& out) {
  out.clear();
  if (from >= to) return;
  int8_t last = speaker_level_at(timeline, from);
  out.push_back({from, last});
  // Drops repeated levels, so after the first entry each one is a real change.
  auto emit = [&](Clocks t, int8_t level) {
    if (level != last) {
      out.push_back({t, level});
      last = level;
    }
  };
  auto it = state_after(timeline, from);
  // Steps back to the state already in force at `from`, since it began at or before that moment.
  size_t i = (it == timeline.begin()) ? 0 : static_cast<size_t>(it - timeline.begin()) - 1;
  for (; i < timeline.size(); ++i) {
    const SpeakerState& s = timeline[i];
    const Clocks begin = std::max(from, s.time);
    const Clocks end = std::min(to, i + 1 < timeline.size() ? timeline[i + 1].time : to);
    if (begin >= end) continue;
    emit(begin, level_of(s, begin));
    if (!s.connected || s.count == 0 || !s.gate) continue;
    if (s.mode == PIT_ONE_SHOT) {
      const Clocks rise = s.loaded + s.count;
      if (rise > begin && rise < end) emit(rise, 1);
    } else if (s.mode == PIT_SQUARE_WAVE || s.mode == PIT_RATE) {
      const Clocks period = s.count;
      const Clocks lowFrom = s.mode == PIT_SQUARE_WAVE ? (period + 1) / 2 : period - 1;
      // Start of the period containing `begin`. Loaded at 100 with count 10 and begin 127, base is
      // 120; a square wave's fall at 125 is already past, so the next edges are 130 up and 135
      // down.
      Clocks base = s.loaded + ((begin - s.loaded) / period) * period;
      for (; base < end; base += period) {
        if (base > begin) emit(base, 1);
        const Clocks fall = base + lowFrom;
        if (fall > begin && fall < end) emit(fall, -1);
      }
    }
  }
}

Speaker::Speaker(const VirtualTime& time, const Pit& pit) : time_(time), pit_(pit) { reset(); }

void Speaker::reset() {
  port61_ = 0;
  timeline_.clear();
  timeline_.push_back(SpeakerState{});
}

void Speaker::forget_before(Clocks t) {
  auto it = state_after(timeline_, t);
  // The state just before `it` is in force at t and must stay; there is something to erase only if
  // another precedes it.
  if (it - timeline_.begin() > 1) timeline_.erase(timeline_.begin(), it - 1);
}

void Speaker::add_state() {
  const Pit::Channel& c = pit_.channel(2);
  SpeakerState s;
  s.time = time_.now();
  s.mode = c.mode;
  s.count = c.count;
  s.loaded = c.loaded;
  s.gate = port61_ & SPEAKER_TIMER_GATE;
  s.connected = port61_ & SPEAKER_DATA;
  // Several changes at one moment leave one state, so no two states share a time.
  if (!timeline_.empty() && timeline_.back().time == s.time) {
    timeline_.back() = s;
  } else {
    timeline_.push_back(s);
  }
}

void Speaker::port_out(uint16_t, uint8_t value) {
  const uint8_t old = port61_;
  port61_ = value;
  if ((old ^ value) & SPEAKER_ON) add_state();
}

uint8_t Speaker::port_in(uint16_t) { return port61_; }

}  // namespace pc
