// The speaker: channel 2 and port 61h as the level the speaker is driven with, exact to the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"
#include "platform/pc/scheduler.h"
#include "platform/pc/speaker.h"

using pc::Clocks;
using pc::HeadlessHost;
using pc::TraceEntry;

// These tests drive channel 2 and port 61h, then read back the speaker's level over a window of
// clocks: 1 is high, -1 is low, and 0 is a speaker that is not driven. Tests on the whole machine
// keep the full speaker history, because they query a stretch of time after running through it.
// Expected edges are measured from the clock read just after a count is written.
TEST(Speaker, Mode2CountDropsTheOutputForOneClockEachPeriod) {
  HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(2, pc::PIT_LOW_BYTE, pc::PIT_RATE));  // channel 2, low byte, mode 2
  pc::outportb(pc::PORT_PIT_CHANNEL2, 50);
  const Clocks loaded = m.now();
  pc::outportb(pc::PORT_SPEAKER_GATE, pc::inportb(pc::PORT_SPEAKER_GATE) | pc::SPEAKER_ON);
  pc::delay(1);
  // The window covers ten periods of 50. The tenth low comes at offset 499 and its closing rise at
  // 500, so an end at 501 still takes in both.
  const auto changes = m.pc().speaker().changes(loaded + 1, loaded + 501);
  int lows = 0;
  for (size_t i = 0; i + 1 < changes.size(); ++i) {
    if (changes[i].level != -1) continue;
    ++lows;
    EXPECT_EQ((changes[i].time - loaded) % 50, 49u);
    EXPECT_EQ(changes[i + 1].time - changes[i].time, 1u);
  }
  EXPECT_EQ(lows, 10);
}

// Built alone on the interval timer and the present moment: a square wave of channel 2 reaches
// the speaker once port 61h gates and connects it.
TEST(Speaker, AloneChannel2InMode3DrivesASquareWaveOncePort61hConnectsIt) {
  pc::Scheduler scheduler;
  pc::Pic pic;
  pc::Pit pit(scheduler.time(), pic);
  pc::Speaker speaker(scheduler.time(), pit);
  // The speaker is constructed on the timer, so this link back can only be made once both exist.
  // The lambda holds a reference, so the timer must not report changes after the speaker is gone.
  pit.on_channel2_change([&speaker] { speaker.channel2_changed(); });
  scheduler.advance_to(1000);
  pit.port_out(pc::PORT_PIT_MODE, pc::pit_command(2, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE));
  pit.port_out(pc::PORT_PIT_CHANNEL2, 100);
  pit.port_out(pc::PORT_PIT_CHANNEL2, 0);
  // The single entry is the level at the window's start; no edge follows it.
  EXPECT_EQ(speaker.changes(1000, 2000).size(), 1u) << "silent while port 61h is 0";
  scheduler.advance_to(1200);
  speaker.port_out(pc::PORT_SPEAKER_GATE, pc::SPEAKER_ON);
  const auto changes = speaker.changes(1200, 1600);
  // Half periods of 50 put entries at 1200, 1250 and so on up to 1550, which makes eight.
  ASSERT_GE(changes.size(), 8u);
  for (size_t i = 1; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].time - changes[i - 1].time, 50u) << i;
    EXPECT_EQ(changes[i].level, -changes[i - 1].level) << i;
  }
}

TEST(Speaker, SoundProgramsAMode3ToneOfTheRightPitch) {
  HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().trace().set_enabled(true);
  pc::sound(1000);
  const Clocks on = m.now();
  pc::delay(100);
  pc::nosound();
  const Clocks off = m.now();
  EXPECT_EQ(m.pc().pit().mode(2), 3);
  EXPECT_EQ(m.pc().pit().count(2), 1193u);  // 1193182 / 1000
  const auto changes = m.pc().speaker().changes(on, off);
  // Rising edges one period apart.
  std::vector<Clocks> rises;
  for (const auto& c : changes) {
    // An entry at the window's start may only state the level already held, so it is not taken as
    // an edge.
    if (c.level == 1 && c.time > on) rises.push_back(c.time);
  }
  ASSERT_GE(rises.size(), 90u);
  for (size_t i = 1; i < rises.size(); ++i) EXPECT_EQ(rises[i] - rises[i - 1], 1193u);
  // High for ceil(N/2), low for floor(N/2).
  for (size_t i = 0; i + 1 < changes.size(); ++i) {
    if (changes[i].time > on && changes[i].level == 1) {
      // 1193 is odd, so the high half gets the extra clock: 597 high and 596 low.
      EXPECT_EQ(changes[i + 1].time - changes[i].time, 597u);
    }
  }
  EXPECT_EQ(pc::speaker_level_at(m.pc().speaker().timeline(), off + 10), 0);
  // The ports as the runtime writes them.
  std::vector<std::pair<uint16_t, uint16_t>> outs;
  for (const auto& e : m.pc().trace().entries()) {
    if (e.kind == TraceEntry::PORT_OUT) outs.push_back({e.a, e.b});
  }
  ASSERT_GE(outs.size(), 4u);
  EXPECT_EQ(outs[0], (std::pair<uint16_t, uint16_t>{pc::PORT_PIT_MODE, pc::pit_command(2, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE)}));
  // 1193 is 4 * 256 + 169, so 169 goes out first and then 4.
  EXPECT_EQ(outs[1], (std::pair<uint16_t, uint16_t>{pc::PORT_PIT_CHANNEL2, 1193 & 0xFF}));
  EXPECT_EQ(outs[2], (std::pair<uint16_t, uint16_t>{pc::PORT_PIT_CHANNEL2, 1193 >> 8}));
  EXPECT_EQ(outs[3], (std::pair<uint16_t, uint16_t>{pc::PORT_SPEAKER_GATE, 3}));
}

TEST(Speaker, Mode0CountsMakePulsesOfTheWrittenWidth) {
  HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  pc::outportb(pc::PORT_SPEAKER_GATE, pc::inportb(pc::PORT_SPEAKER_GATE) | pc::SPEAKER_ON);
  pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(2, pc::PIT_LOW_BYTE, pc::PIT_ONE_SHOT));  // channel 2, low byte only, mode 0
  const uint8_t widths[] = {10, 40, 0, 60};
  std::vector<Clocks> writes;
  for (uint8_t w : widths) {
    const Clocks start = m.now();
    pc::outportb(pc::PORT_PIT_CHANNEL2, w);
    writes.push_back(m.now());
    // Counted from before the write, so writes stay 66 clocks apart whatever a port access costs,
    // and the widest pulse, 60, still ends before the next.
    m.pc().advance_to(start + 66);
  }
  const auto changes = m.pc().speaker().changes(writes[0], m.now());
  for (size_t i = 0; i < 4; ++i) {
    const Clocks end = i + 1 < 4 ? writes[i + 1] : m.now();
    // Zero stands for no rise found in this write's slot.
    Clocks rise = 0;
    for (const auto& c : changes) {
      if (c.time >= writes[i] && c.time < end && c.level == 1) rise = c.time;
    }
    // Each new count pulls the output low at once, ending the high left by the one before.
    EXPECT_EQ(pc::speaker_level_at(m.pc().speaker().timeline(), writes[i]), -1) << i;
    if (widths[i] == 0) {
      EXPECT_EQ(rise, 0u) << "count 0 keeps the output low the whole period";
    } else {
      // The width is the low time: a count of 10 rises 10 clocks after its write.
      EXPECT_EQ(rise - writes[i], widths[i]) << i;
    }
  }
}
