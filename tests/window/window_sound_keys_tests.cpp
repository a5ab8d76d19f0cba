// The window's sound keys: F9 and F10 (and the keyboard's volume keys) change the level the sound
// card plays at, F8 (and the mute key) gives silence and brings the sound back; the title tells
// for a few seconds. The level is measured on what SDL's disk driver played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "window_harness.h"

namespace {

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A square wave of `hz` at `amplitude` for `ms` (silence for 0 Hz), added to a recording.
void play(std::vector<float>& s, int rate, int hz, double ms, float amplitude) {
  const size_t n = static_cast<size_t>(ms * rate / 1000);
  for (size_t i = 0; i < n; ++i) {
    const bool high = hz > 0 && static_cast<size_t>(2.0 * static_cast<double>(i) * hz / rate) % 2 == 0;
    s.push_back(hz > 0 ? (high ? amplitude : -amplitude) : 0.0f);
  }
}

// What a busy host made of three tones here: two with a gap after their first samples, the quiet
// between them shortened, the second cut by a silence longer than that quiet, where the host could
// not feed the card in time, and the third right after it, its quiet gone. Still three tones, each
// at its own level.
TEST(SoundKeys, AToneCutByTheHostIsStillOneToneAtItsLevel) {
  const int rate = 48000;
  std::vector<float> s;
  play(s, rate, 1000, 1, 0.4f);  // the first samples of the tone, then the host fell behind
  play(s, rate, 0, 30, 0);
  play(s, rate, 1000, 400, 0.4f);
  play(s, rate, 0, 200, 0);
  play(s, rate, 600, 1, 0.2f);
  play(s, rate, 0, 12, 0);
  play(s, rate, 600, 45, 0.2f);
  play(s, rate, 0, 220, 0);
  play(s, rate, 600, 40, 0.2f);
  play(s, rate, 1200, 150, 0.3f);  // the next tone, without the quiet between
  const std::vector<Tone> tones = tones_in(s, rate);
  ASSERT_EQ(pitches_of(tones), (std::vector<int>{1000, 600, 1200}));
  EXPECT_NEAR(static_cast<double>(tones[1].first - tones[0].last) * 1000 / rate, 200, 1) << "the quiet between them";
  EXPECT_NEAR(level(s, tones[0], rate), 0.4, 1e-3);
  EXPECT_NEAR(level(s, tones[1], rate), 0.2, 1e-3);
  EXPECT_NEAR(level(s, tones[2], rate), 0.3, 1e-3);
}

TEST(SoundKeys, TheVolumeScalesTheLevelAndMuteGivesSilence) {
  Demo demo;
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  // 'p' beeps again after 600 ms of silence, at a pitch of its own each time: 600 Hz at 50, 800 Hz
  // muted, 1200 Hz at 70.
  auto beep = [&demo](size_t n) {
    demo.key("p");
    return eventually([&] { return count_of(demo.output(), "piped ") == n; });
  };
  demo.key("F9 F9 F9 F9 F9");
  EXPECT_TRUE(eventually([&] { return demo.title() == "Karmu - volume 50"; })) << demo.title();
  ASSERT_TRUE(beep(1)) << demo.output();
  demo.key("F8");
  EXPECT_TRUE(eventually([&] { return demo.title() == "Karmu - muted (F8)"; })) << demo.title();
  ASSERT_TRUE(beep(2)) << demo.output();
  // The notice goes after a few seconds and the title is the window's own again; by then the
  // muted tone has died away, also its filters' tail.
  EXPECT_TRUE(eventually([&] { return demo.title() == "Karmu"; }, std::chrono::seconds(10))) << demo.title();
  // Back at 50, then the keyboard's own sound keys: up twice, down once, up once more.
  demo.key("F8 XF86AudioRaiseVolume XF86AudioRaiseVolume XF86AudioLowerVolume F10");
  EXPECT_TRUE(eventually([&] { return demo.title() == "Karmu - volume 70"; })) << demo.title();
  ASSERT_TRUE(beep(3)) << demo.output();
  demo.key("XF86AudioMute");
  EXPECT_TRUE(eventually([&] { return demo.title() == "Karmu - muted (F8)"; })) << demo.title();
  demo.key("Escape");
  ASSERT_EQ(demo.wait_exit(), 0) << demo.errors();
  // None of the sound keys reached the program.
  const std::string out = demo.output();
  for (const char* code : {"key 0 66\n", "key 0 67\n", "key 0 68\n"}) EXPECT_EQ(out.find(code), std::string::npos) << out;

  const int rate = audio_rate(out);
  ASSERT_GE(rate, 8000) << out;
  const std::vector<float> s = recorded_sound(demo);
  // The device is paused in a long silence, so the tones lie closer in the recording than they
  // sounded.
  const std::vector<Tone> tones = tones_in(s, rate);
  ASSERT_EQ(pitches_of(tones), (std::vector<int>{1000, 600, 1200})) << "the first tone, at 50 and at 70; none while muted";
  const double full = level(s, tones[0], rate), half = level(s, tones[1], rate), seventy = level(s, tones[2], rate);
  std::printf("levels: %.4f at 100, %.4f at 50, %.4f at 70\n", full, half, seventy);
  EXPECT_GT(full, 0.05);
  EXPECT_NEAR(half / full, 0.5, 0.05);
  EXPECT_NEAR(seventy / full, 0.7, 0.05);
  // Muted: between the tone at 50 and the one at 70 (past the tail of the one and before the
  // lead-in of the other) the tone played muted is silence.
  const size_t margin = static_cast<size_t>(rate) / 20;
  float loudest = 0;
  for (size_t i = tones[1].last + margin; i + margin < tones[2].first; ++i) loudest = std::max(loudest, std::fabs(s[i]));
  const double mutedSeconds = static_cast<double>(tones[2].first - tones[1].last) / rate;
  std::printf("muted: %.3f s between the tones, loudest %.6f\n", mutedSeconds, loudest);
  EXPECT_LT(loudest, 1e-4f);
  // The muted tone was played, as silence: the card was not merely paused through it.
  EXPECT_GT(mutedSeconds, 0.15);
}

// Started muted, no sound card is opened; the first sound key asks for sound and opens it.
TEST(SoundKeys, StartedMutedTheCardOpensWhenSoundIsAskedFor) {
  Demo demo(Launch{WINDOW_DEMO, {"--mute", "--volume=30"}, "disk", {}, {}});
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  EXPECT_FALSE(std::filesystem::exists(demo.folder() / "audio.raw"));
  demo.key("F8");
  EXPECT_TRUE(eventually([&] { return demo.title() == "Karmu - volume 30"; })) << demo.title();
  demo.key("p");
  ASSERT_TRUE(demo.wait_for("piped 600 Hz")) << demo.output();
  demo.key("Escape");
  ASSERT_EQ(demo.wait_exit(), 0) << demo.errors();
  const int rate = audio_rate(demo.output());
  ASSERT_GE(rate, 8000) << demo.output();
  const std::vector<float> s = recorded_sound(demo);
  const std::vector<Tone> tones = tones_in(s, rate);
  ASSERT_EQ(pitches_of(tones), std::vector<int>{600}) << "only the tone after F8, not the muted 1000 Hz beep before it";
  EXPECT_GT(level(s, tones[0], rate), 0.01);
}

}  // namespace
