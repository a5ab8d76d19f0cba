// How much sound stays queued for the sound card.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/realtime/audio_plan.h"

namespace {

TEST(AudioQueue, KeepsTheQueueShort) {
  constexpr int RATE = 48000;
  const size_t lead = 576, most = 960;  // 12 ms and 20 ms
  struct Case {
    size_t queued, piece;
    bool audible;
    size_t leadSilence, skip;
  };
  const Case cases[] = {
      {0, 192, true, lead, 0},          // sound after the card ran dry: a fresh lead
      {0, 192, false, 0, 192},          // silence with nothing queued: nothing to queue
      {200, 192, false, 0, 0},          // silence keeps the queue up to the lead
      {400, 192, false, 0, 16},         // ... and no longer
      {1000, 192, false, 0, 192},
      {400, 192, true, 0, 0},           // sound is queued as it is
      {most - 192, 192, true, 0, 0},    // right at the limit
      {most, 192, true, 0, 192},        // over it: dropped back towards the lead
      {200, 2000, true, 0, 200 + 2000 - lead},  // a long piece after a stall: its start goes
      {1000, 1000, true, 0, 1000},
      {5000, 192, true, 0, 192},
  };
  for (const Case& c : cases) {
    const pc::AudioPlan p = pc::plan_audio(c.queued, c.piece, c.audible, RATE);
    EXPECT_EQ(p.leadSilence, c.leadSilence) << c.queued << " " << c.piece << " " << c.audible;
    EXPECT_EQ(p.skip, c.skip) << c.queued << " " << c.piece << " " << c.audible;
    EXPECT_LE(p.skip, c.piece);
    if (c.queued > 0) {
      EXPECT_LE(c.queued + c.piece - p.skip, std::max(most, c.queued)) << c.queued;
    }
  }
  // The card's own takes from the queue are no sign of falling behind: sound that fits within
  // the limit and one take is queued as it is; past both, it is dropped back to the lead.
  EXPECT_EQ(pc::plan_audio(most, 192, true, RATE, 240).skip, 0u);
  EXPECT_EQ(pc::plan_audio(most + 48, 192, true, RATE, 240).skip, 0u);
  EXPECT_EQ(pc::plan_audio(most + 49, 192, true, RATE, 240).skip, 192u);
  EXPECT_EQ(pc::plan_audio(0, 192, true, RATE, 240).leadSilence, lead);
  // A host that feeds less often keeps more after a drop; silence is still kept to the lead.
  EXPECT_EQ(pc::plan_audio(300, 1000, true, RATE, 240).skip, 300 + 1000 - lead);
  EXPECT_EQ(pc::plan_audio(300, 1000, true, RATE, 240, lead + 192).skip, 300 + 1000 - lead - 192);
  EXPECT_EQ(pc::plan_audio(400, 384, false, RATE, 240, lead + 192).skip, 400 + 384 - lead);
  // Another rate: the same times.
  const pc::AudioPlan p = pc::plan_audio(0, 100, true, 44100);
  EXPECT_EQ(p.leadSilence, 529u);
}

}  // namespace
