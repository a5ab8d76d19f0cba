// The real-time parts the page host brings: the speaker rendered piece by piece as virtual
// time goes on, and the picture taken through the DAC.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"
#include "platform/realtime/shown_picture.h"
#include "platform/realtime/speaker_feed.h"
#include "platform/speaker_render.h"

namespace {

using pc::Clocks;

constexpr int RATE = 48000;

// ---- the speaker, piece by piece --------------------------------------------------------------------

TEST(SpeakerFeed, ATonePlaysAndALongSilenceCostsNothing) {
  pc::HeadlessHost m;
  pc::SpeakerFeed feed(RATE);
  feed.restart(m.now());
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
  EXPECT_EQ(tail->onset, pc::NEVER);
  EXPECT_EQ(feed.rendered_to(), m.now());

  pc::delay(static_cast<uint16_t>(pc::ms_from_clocks(pc::SpeakerFeed::QUIET_AFTER)));
  EXPECT_FALSE(pc::SpeakerFeed::sounding(m.pc().speaker(), m.now()));
  EXPECT_EQ(feed.render(m.pc().speaker(), m.now(), true), nullptr) << "a long silence with nothing queued";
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
    if (i % 3 == 2) pc::nosound();
    pc::delay(3);
    if (feed) {
      const pc::SpeakerFeed::Piece* p = feed->render(m.pc().speaker(), m.now(), false);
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
  ASSERT_EQ(pieces.size(), whole.size());
  ASSERT_GT(whole.size(), 5000u);
  double worst = 0, loudest = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<double>(pieces[i]) - whole[i]));
    loudest = std::max(loudest, std::abs(static_cast<double>(whole[i])));
  }
  EXPECT_LT(worst, 1e-6);
  EXPECT_GT(loudest, 0.1);
}

TEST(SpeakerFeed, WithoutASoundDeviceNothingIsRenderedAndTheSpeakerForgets) {
  pc::HeadlessHost m;
  pc::SpeakerFeed feed(0);
  feed.restart(m.now());
  pc::sound(800);
  for (int i = 0; i < 20; ++i) {
    pc::delay(5);
    EXPECT_EQ(feed.render(m.pc().speaker(), m.now(), true), nullptr);
  }
  EXPECT_LE(m.pc().speaker().timeline().size(), 1u);
  pc::nosound();
}

// ---- the picture through the DAC ----------------------------------------------------------------------

void set_dac(int index, uint8_t r, uint8_t g, uint8_t b) {
  pc::outportb(pc::PORT_DAC_WRITE_INDEX, static_cast<uint8_t>(index));
  pc::outportb(pc::PORT_DAC_DATA, r);
  pc::outportb(pc::PORT_DAC_DATA, g);
  pc::outportb(pc::PORT_DAC_DATA, b);
}

TEST(ShownPicture, TakesTheScreenThroughTheDacAndSeesEveryChange) {
  pc::HeadlessHost m;
  set_dac(7, 63, 32, 1);  // 8-bit: 255, 130, 4
  pc::Vga& vga = m.pc().vga();
  vga.memory()[0] = 7;
  vga.memory()[321] = 7;

  pc::ShownPicture rgba(pc::ShownPicture::Layout::RGBA_BYTES);
  pc::ShownPicture argb(pc::ShownPicture::Layout::ARGB);
  EXPECT_TRUE(rgba.changed(vga)) << "nothing shown yet";
  const std::vector<uint32_t>& bytes = rgba.take(vga);
  const std::vector<uint32_t>& value = argb.take(vga);
  ASSERT_EQ(bytes.size(), pc::SCREEN_BYTES);
  uint8_t px[4];
  std::memcpy(px, &bytes[321], 4);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 130);
  EXPECT_EQ(px[2], 4);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ(value[321], 0xFFFF8204u);
  EXPECT_EQ(value[0], value[321]);
  EXPECT_NE(value[1], value[321]);
  EXPECT_FALSE(rgba.changed(vga));

  vga.memory()[63999] = 7;  // the program writes the frame buffer straight into memory
  EXPECT_TRUE(rgba.changed(vga));
  rgba.take(vga);
  EXPECT_FALSE(rgba.changed(vga));
  set_dac(7, 63, 32, 1);  // the same colour again still counts as shown anew
  EXPECT_TRUE(rgba.changed(vga));
  rgba.take(vga);
  rgba.redraw();
  EXPECT_TRUE(rgba.changed(vga));
}

}  // namespace
