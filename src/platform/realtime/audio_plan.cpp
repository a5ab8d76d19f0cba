#include "platform/realtime/audio_plan.h"

#include <algorithm>

namespace pc {

AudioPlan plan_audio(size_t queued, size_t piece, bool audible, int rate, size_t cardChunk, size_t dropTo) {
  AudioPlan plan;
  const auto lead = static_cast<size_t>(AUDIO_LEAD_MS * rate / 1000.0);
  const auto most = static_cast<size_t>(AUDIO_MAX_MS * rate / 1000.0);
  auto down_to = [&](size_t keep) {
    const size_t over = queued + piece > keep ? queued + piece - keep : 0;
    plan.skip = std::min(over, piece);
  };
  auto down_to_lead = [&] { down_to(lead); };
  if (!audible) {
    // Silence while the card has nothing left plays by itself; otherwise the queue is kept at
    // the lead, so that the next sound starts no later than that.
    if (queued == 0) {
      plan.skip = piece;
    } else {
      down_to_lead();
    }
  } else if (queued == 0) {
    plan.leadSilence = lead;  // a sound after the card ran dry: a new lead
  } else if (queued + piece > most + cardChunk) {
    // The card falls behind the host's clock: drop the oldest part of the piece so that what is
    // heard catches up with the program again.
    down_to(dropTo ? dropTo : lead);
  }
  return plan;
}

}  // namespace pc
