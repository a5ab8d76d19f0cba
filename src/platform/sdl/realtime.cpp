#include "platform/sdl/realtime.h"

namespace pc {

Clocks clocks_from_ns(uint64_t ns) {
  constexpr uint64_t NS = 1000000000;
  return (ns / NS) * PIT_HZ + (ns % NS) * PIT_HZ / NS;
}

uint64_t ns_from_clocks(Clocks c) {
  constexpr uint64_t NS = 1000000000;
  return (c / PIT_HZ) * NS + (c % PIT_HZ) * NS / PIT_HZ;
}

AudioPlan plan_audio(size_t queued, size_t piece, bool audible, int rate) {
  AudioPlan plan;
  const auto lead = static_cast<size_t>(AUDIO_LEAD_MS * rate / 1000.0);
  const auto most = static_cast<size_t>(AUDIO_MAX_MS * rate / 1000.0);
  if (queued == 0) {
    // Silence while the card has nothing left plays by itself; a sound after it starts a new lead.
    if (!audible) {
      plan.skip = piece;
    } else {
      plan.leadSilence = lead;
    }
    return plan;
  }
  // The card fell behind (the host was busy elsewhere): drop the oldest part of the piece so that
  // what is heard catches up with the program again.
  if (queued + piece > most) {
    const size_t over = queued + piece - lead;
    plan.skip = over < piece ? over : piece;
  }
  return plan;
}

}  // namespace pc
