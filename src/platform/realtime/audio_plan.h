// How much sound to keep queued for the sound card.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/clocks.h"

namespace pc {

// What to do with a newly rendered piece of sound, given how much is still queued for the card.
// The queue is kept near AUDIO_LEAD_MS: enough to ride out the host's scheduling, short enough
// that a tone is heard within 30 ms of being started (with the card's own buffer and the time
// until the piece is rendered). Silence is shortened freely; sound only when the queue has grown
// past AUDIO_MAX_MS (a card slower than the host's clock).
struct AudioPlan {
  size_t leadSilence = 0;  // samples of silence to queue first (the queue ran dry)
  size_t skip = 0;         // samples to drop from the start of the piece
};
constexpr double AUDIO_LEAD_MS = 12.0;
constexpr double AUDIO_MAX_MS = 20.0;
// `audible`: the piece is not all silence. `cardChunk`: samples the card takes from the queue at a
// time (0: unknown); just before each take the queue is that much longer, which is no sign of the
// card falling behind. `dropTo`: what sound dropped for a card that falls behind leaves queued
// (0: the lead); a host that feeds less often than every few milliseconds keeps more, so that the
// queue lasts until its next feed.
AudioPlan plan_audio(size_t queued, size_t piece, bool audible, int rate, size_t cardChunk = 0, size_t dropTo = 0);

}  // namespace pc
