// The window's sound keys: F9 and F10 (and the keyboard's volume keys) change the level the sound
// card plays at, F8 (and the mute key) gives silence and brings the sound back; the title tells
// for a few seconds. The level is measured on what SDL's disk driver played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/realtime/speaker_feed.h"
#include "window_harness.h"

namespace {

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The level of a tone: the median of the root mean squares of its 10 ms windows. A busy host may
// have dropped or padded sound anywhere in the tone; a few quiet windows do not move the median.
double level(const std::vector<float>& s, std::pair<size_t, size_t> stretch, int rate) {
  const size_t window = static_cast<size_t>(rate) / 100;
  std::vector<double> levels;
  for (size_t from = stretch.first; from + window <= stretch.second; from += window) {
    double sum = 0;
    for (size_t i = from; i < from + window; ++i) sum += double{s[i]} * s[i];
    levels.push_back(std::sqrt(sum / static_cast<double>(window)));
  }
  if (levels.empty()) return 0;
  std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
  return levels[levels.size() / 2];
}

// The tones of a recording. After a sound the window plays the speaker's quiet for QUIET_AFTER
// before it pauses the device, so tones lie that far apart in the recording, a little less for
// the filters' tail (measured: 238-244 ms); a gap inside a tone where a busy host fell behind the
// card is told from that by being under half of it.
std::vector<std::pair<size_t, size_t>> tones_in(const std::vector<float>& s, int rate) {
  const double apartMs = pc::ms_from_clocks(pc::SpeakerFeed::QUIET_AFTER);
  const auto tones = loud_stretches(s, static_cast<size_t>(apartMs / 2 * rate / 1000), 0.01f);
  std::printf("tones:");
  for (size_t i = 0; i < tones.size(); ++i) {
    if (i > 0) std::printf(", %.1f ms apart,", static_cast<double>(tones[i].first - tones[i - 1].second) * 1000 / rate);
    std::printf(" %.1f ms", static_cast<double>(tones[i].second - tones[i].first) * 1000 / rate);
  }
  std::printf("\n");
  return tones;
}

// What a busy host makes of two tones: the first played whole, the second with 80 ms in its middle
// that the host could not feed in time (the card played silence). Still two tones, each at its own
// level.
TEST(SoundKeys, AToneCutByTheHostIsStillOneToneAtItsLevel) {
  const int rate = 48000;
  std::vector<float> s;
  auto play = [&](double ms, float amplitude) {
    for (size_t i = 0, n = static_cast<size_t>(ms * rate / 1000); i < n; ++i) s.push_back(i / 24 % 2 ? amplitude : -amplitude);
  };
  play(400, 0.4f);
  play(238, 0);
  play(60, 0.2f);
  play(80, 0);
  play(140, 0.2f);
  const auto tones = tones_in(s, rate);
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_NEAR(level(s, tones[0], rate), 0.4, 1e-3);
  EXPECT_NEAR(level(s, tones[1], rate), 0.2, 1e-3);
}

TEST(SoundKeys, TheVolumeScalesTheLevelAndMuteGivesSilence) {
  Demo demo;
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  // 'b' beeps again after 600 ms of silence: one tone at each volume.
  auto beep = [&demo](size_t n) {
    demo.key("b");
    return eventually([&] { return count_of(demo.output(), "beeped again") == n; });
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
  const auto tones = tones_in(s, rate);
  ASSERT_EQ(tones.size(), 3u) << "the first tone, at 50 and at 70; none while muted";
  const double full = level(s, tones[0], rate), half = level(s, tones[1], rate), seventy = level(s, tones[2], rate);
  std::printf("levels: %.4f at 100, %.4f at 50, %.4f at 70\n", full, half, seventy);
  EXPECT_GT(full, 0.05);
  EXPECT_NEAR(half / full, 0.5, 0.05);
  EXPECT_NEAR(seventy / full, 0.7, 0.05);
  // Muted: between the tone at 50 and the one at 70 (past the tail of the one and before the
  // lead-in of the other) the tone played muted is silence.
  const size_t margin = static_cast<size_t>(rate) / 20;
  float loudest = 0;
  for (size_t i = tones[1].second + margin; i + margin < tones[2].first; ++i) loudest = std::max(loudest, std::fabs(s[i]));
  const double mutedSeconds = static_cast<double>(tones[2].first - tones[1].second) / rate;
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
  demo.key("b");
  ASSERT_TRUE(demo.wait_for("beeped again")) << demo.output();
  demo.key("Escape");
  ASSERT_EQ(demo.wait_exit(), 0) << demo.errors();
  const int rate = audio_rate(demo.output());
  ASSERT_GE(rate, 8000) << demo.output();
  const std::vector<float> s = recorded_sound(demo);
  const auto tones = tones_in(s, rate);
  ASSERT_EQ(tones.size(), 1u) << "only the tone after F8";
  EXPECT_GT(level(s, tones[0], rate), 0.01);
}

}  // namespace
