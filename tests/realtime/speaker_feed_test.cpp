// The speaker rendered piece by piece as virtual time goes on, as the window and the page play it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"
#include "platform/realtime/speaker_feed.h"
#include "platform/speaker_render.h"

namespace {

using pc::Clocks;

// Checks that a speaker feed turns the speaker's timeline into sample pieces that follow on
// without gaps. Each test drives a headless host with sound(), nosound() and delay(), then calls
// render() up to a moment of virtual time, after restart() has set where the feed begins. Its last
// argument says whether the listener has run out of queued sound; a long silence yields no piece
// only then. Expected sample counts are milliseconds times RATE / 1000, so 20 ms gives 960, with
// two samples of tolerance for rounding.
constexpr int RATE = 48000;

// ---- the speaker, piece by piece --------------------------------------------------------------------

TEST(SpeakerFeed, ATonePlaysAndALongSilenceCostsNothing) {
  pc::HeadlessHost m;
  pc::SpeakerFeed feed(RATE);
  feed.restart(m.now());
  // The extra 10 ms outweighs any fraction the cast drops, so the silence is surely longer than
  // QUIET_AFTER.
  pc::delay(static_cast<uint16_t>(pc::ms_from_clocks(pc::SpeakerFeed::QUIET_AFTER) + 10));
  EXPECT_EQ(feed.render(m.pc().speaker(), m.now(), true), nullptr) << "silence before any sound";

  pc::sound(1000);
  const Clocks on = m.now();
  pc::delay(20);
  const pc::SpeakerFeed::Piece* tone = feed.render(m.pc().speaker(), m.now(), true);
  ASSERT_NE(tone, nullptr);
  EXPECT_TRUE(tone->audible);
  EXPECT_EQ(tone->onset, on);
  EXPECT_NEAR(static_cast<double>(tone->samples.size()), 20.0 * RATE / 1000, 2.0);
  EXPECT_LE(m.pc().speaker().timeline().size(), 1u) << "what was rendered is forgotten";

  pc::nosound();
  pc::delay(50);
  const pc::SpeakerFeed::Piece* tail = feed.render(m.pc().speaker(), m.now(), false);
  ASSERT_NE(tail, nullptr) << "the end of the tone is still rendered";
  // The tone began in the piece before, so no sound starts in this one.
  EXPECT_EQ(tail->onset, pc::NEVER);
  EXPECT_EQ(feed.rendered_to(), m.now());

  pc::delay(static_cast<uint16_t>(pc::ms_from_clocks(pc::SpeakerFeed::QUIET_AFTER)));
  EXPECT_FALSE(pc::SpeakerFeed::sounding(m.pc().speaker(), m.now()));
  EXPECT_EQ(feed.render(m.pc().speaker(), m.now(), true), nullptr) << "a long silence with nothing queued";
  // Returning no piece still moves the feed up to now.
  EXPECT_EQ(feed.rendered_to(), m.now());
}

// A little tune of tones and pauses, with a piece rendered every 10 ms when `feed` is given.
std::vector<float> play_tune(pc::HeadlessHost& m, pc::SpeakerFeed* feed) {
  std::vector<float> joined;
  const Clocks start = m.now();
  if (feed) feed->restart(start);
  for (int i = 0; i < 12; ++i) {
    pc::sound(static_cast<uint16_t>(400 + 150 * i));
    pc::delay(7);
    // Only every third tone is cut off after 7 ms; the others sound on across the edge of a piece,
    // where a seam would show.
    if (i % 3 == 2) pc::nosound();
    pc::delay(3);
    if (feed) {
      const pc::SpeakerFeed::Piece* p = feed->render(m.pc().speaker(), m.now(), false);
      // An empty result makes the caller's size comparison fail.
      if (!p) return {};
      joined.insert(joined.end(), p->samples.begin(), p->samples.end());
    }
  }
  if (!feed) joined = pc::render_speaker(m.pc().speaker().timeline(), start, m.now(), RATE);
  return joined;
}

TEST(SpeakerFeed, PiecesJoinIntoTheSameSoundAsOneRendering) {
  std::vector<float> whole, pieces;
  {
    pc::HeadlessHost m;
    whole = play_tune(m, nullptr);
  }
  {
    pc::HeadlessHost m;
    pc::SpeakerFeed feed(RATE);
    pieces = play_tune(m, &feed);
  }
  // Rounding each piece's length on its own could add up over the 12 pieces. The sizes must also
  // match before the loop indexes both.
  ASSERT_EQ(pieces.size(), whole.size());
  // 12 steps of 10 ms make about 5760 samples.
  ASSERT_GT(whole.size(), 5000u);
  double worst = 0, loudest = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<double>(pieces[i]) - whole[i]));
    loudest = std::max(loudest, std::abs(static_cast<double>(whole[i])));
  }
  EXPECT_LT(worst, 1e-6);
  // Without this, two silent renderings would pass as equal.
  EXPECT_GT(loudest, 0.1);
}

TEST(SpeakerFeed, WithoutASoundDeviceNothingIsRenderedAndTheSpeakerForgets) {
  pc::HeadlessHost m;
  pc::SpeakerFeed feed(0);
  feed.restart(m.now());
  // The tone never stops in the loop, so silence can't be why render() returns nothing.
  pc::sound(800);
  for (int i = 0; i < 20; ++i) {
    pc::delay(5);
    EXPECT_EQ(feed.render(m.pc().speaker(), m.now(), true), nullptr);
  }
  EXPECT_LE(m.pc().speaker().timeline().size(), 1u);
  pc::nosound();
}

// After a silence the window's stream starts where the sound does; the page's with its piece.
TEST(SpeakerFeed, AStreamStartingAtTheSoundLeavesOutTheSilenceBeforeIt) {
  for (const auto start : {pc::SpeakerFeed::StreamStart::AT_PIECE, pc::SpeakerFeed::StreamStart::AT_SOUND}) {
    pc::HeadlessHost m;
    pc::SpeakerFeed feed(RATE, start);
    feed.restart(m.now());
    const Clocks from = m.now();
    pc::delay(8);
    pc::sound(1000);
    const Clocks on = m.now();
    pc::delay(12);
    const Clocks end = m.now();
    const pc::SpeakerFeed::Piece* p = feed.render(m.pc().speaker(), end, true);
    ASSERT_NE(p, nullptr);
    const bool atSound = start == pc::SpeakerFeed::StreamStart::AT_SOUND;
    EXPECT_EQ(p->start, atSound ? on : from);
    EXPECT_EQ(p->onset, on);
    // 8 ms of silence and 12 ms of tone: 960 samples with the onset near 384, or 576 with the
    // onset at 0.
    EXPECT_NEAR(static_cast<double>(p->samples.size()), (atSound ? 12.0 : 20.0) * RATE / 1000, 2.0);
    EXPECT_NEAR(p->index_of(p->onset, RATE), atSound ? 0.0 : 8.0 * RATE / 1000, 1.0);
    EXPECT_FALSE(feed.resting());
    // The next piece goes on from where this one ended, whatever the stream started with.
    pc::delay(5);
    const pc::SpeakerFeed::Piece* next = feed.render(m.pc().speaker(), m.now(), false);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->start, end);
    pc::nosound();
    pc::delay(static_cast<uint16_t>(pc::ms_from_clocks(pc::SpeakerFeed::QUIET_AFTER) + 10));
    feed.render(m.pc().speaker(), m.now(), false);  // the tone's end, still queued
    // One clock later, with the queue now empty, the feed may rest.
    EXPECT_EQ(feed.render(m.pc().speaker(), m.now() + 1, true), nullptr);
    EXPECT_TRUE(feed.resting()) << "a long silence: the stream starts afresh";
  }
}

TEST(SpeakerFeed, LatencyIsTheWaitToBeRenderedAndWhatPlaysBeforeIt) {
  const Clocks onset = pc::clocks_from_ms(100);
  EXPECT_DOUBLE_EQ(pc::sound_latency_ms(onset, onset, 0, RATE), 0.0);
  // 4 ms of waiting plus 480 samples at 48000 Hz, which is 10 ms, make 14.
  EXPECT_NEAR(pc::sound_latency_ms(onset, onset + pc::clocks_from_ms(4), 480, RATE), 14.0, 0.01);
  // A negative wait counts as zero, leaving the 10 ms queued.
  EXPECT_NEAR(pc::sound_latency_ms(onset, onset - 50, 480, RATE), 10.0, 0.01) << "rendered before its moment";
  EXPECT_NEAR(pc::sound_latency_ms(onset, onset, -30, RATE), 0.0, 0.01) << "nothing plays before it";
  EXPECT_DOUBLE_EQ(pc::sound_latency_ms(onset, onset, 480, 0), 0.0) << "no device";
}

}  // namespace
