// The PC speaker: port 61h and timer channel 2, kept as a timeline of states from which the
// speaker's level at any moment follows.
//
// Port 61h bit 0 gates channel 2, bit 1 connects its output to the speaker. Every write that
// changes those bits, and every change of channel 2's mode or count, adds a state (a later change
// at the same moment replaces the earlier one). Nothing is sampled: the level is computed from
// the states exactly, to the clock. Hosts that play the sound as it happens forget what they have
// played (forget_before); the headless host keeps the whole run.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/bus.h"
#include "platform/pc/clocks.h"

namespace pc {

class Pit;
class VirtualTime;

// One change of the speaker's input. Level 0: speaker disconnected (port 61h bit 1 clear);
// -1 and +1: connected, timer channel 2's output low or high.
struct LevelChange {
  Clocks time;
  int8_t level;
};

// Channel 2 and port 61h as they were from `time` on; the speaker's level follows from them.
struct SpeakerState {
  Clocks time = 0;         // when this state began
  Clocks loaded = 0;       // when the count was loaded
  uint32_t count = 0;      // count loaded (1..65536), 0 while no count has been loaded since the mode
  uint8_t mode = 3;        // counter mode 0..5 of channel 2
  bool gate = false;       // port 61h bit 0
  bool connected = false;  // port 61h bit 1
};
static_assert(sizeof(SpeakerState) == 24, "a whole intro's timeline stays compact");

// Level changes of the speaker in [from, to) for a timeline of states (sorted by time); the first
// entry is the level at `from`.
std::vector<LevelChange> speaker_level_changes(const std::vector<SpeakerState>& timeline, Clocks from,
                                               Clocks to);
// The same into `out`, which keeps its room: a host that renders every few milliseconds then
// allocates nothing.
void speaker_level_changes(const std::vector<SpeakerState>& timeline, Clocks from, Clocks to,
                           std::vector<LevelChange>& out);
// The speaker's level at a moment.
int8_t speaker_level_at(const std::vector<SpeakerState>& timeline, Clocks t);

class Speaker : public PortDevice {
 public:
  Speaker(const VirtualTime& time, const Pit& pit);
  // Power-on state: port 61h 0, a timeline of one silent state at time 0.
  void reset();

  uint8_t port61() const { return port61_; }
  const std::vector<SpeakerState>& timeline() const { return timeline_; }
  std::vector<LevelChange> changes(Clocks from, Clocks to) const {
    return speaker_level_changes(timeline_, from, to);
  }
  void changes(Clocks from, Clocks to, std::vector<LevelChange>& out) const {
    speaker_level_changes(timeline_, from, to, out);
  }
  // Drops states that ended before `t` (keeps the one in force at t).
  void forget_before(Clocks t);

  // Channel 2's mode or count changed.
  void channel2_changed() { add_state(); }

  // Port 61h.
  void port_out(uint16_t port, uint8_t value) override;
  uint8_t port_in(uint16_t port) override;

 private:
  void add_state();

  const VirtualTime& time_;
  const Pit& pit_;
  uint8_t port61_ = 0;
  std::vector<SpeakerState> timeline_;
};

}  // namespace pc
