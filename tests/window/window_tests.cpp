// The window host on a real X display (run under Xvfb): a small program is started on it, gets
// input sent to its window, and its window is photographed and its sound read back from SDL's disk
// audio driver.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "window_harness.h"

namespace {

// Bounding box of the pixels that are not black.
Rect lit_area(const Image& img) {
  int x0 = img.w, y0 = img.h, x1 = -1, y1 = -1;
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const Rgb c = img.at(x, y);
      if (c.r + c.g + c.b > 24) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
  }
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void expect_pointer_at(const Image& shot, const Rect& pic, int driverX, int driverY) {
  // The driver's arrow: black outline from its hot spot down, white inside.
  const int px = driverX / 2, py = driverY;
  int wx, wy;
  window_point(pic, px, py, wx, wy);
  EXPECT_TRUE(near(shot.at(wx, wy), {0, 0, 0})) << "hot spot at " << wx << "," << wy;
  window_point(pic, px + 1, py + 4, wx, wy);
  EXPECT_TRUE(near(shot.at(wx, wy), {255, 255, 255})) << "inside at " << wx << "," << wy;
  window_point(pic, px, py + 8, wx, wy);
  EXPECT_TRUE(near(shot.at(wx, wy), {0, 0, 0})) << "outline at " << wx << "," << wy;
}

TEST(WindowHost, ShowsThePictureAt4To3WithThePointerWhereTheMouseIs) {
  Demo demo;
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  demo.xdo("mousemove --window " + demo.window() + " 20 20");
  demo.xdo("mousemove --window " + demo.window() + " 300 200");
  ASSERT_TRUE(demo.wait_for("mouse 200 55")) << demo.output();  // 300 * 640 / 960, 200 * 200 / 720
  demo.key("s");
  ASSERT_TRUE(demo.wait_for("saved 200 55 1")) << demo.output();
  const std::vector<uint8_t> screen = demo.program_screen();
  ASSERT_EQ(screen.size(), 192000u);

  Image shot;
  const Rect pic{0, 0, 960, 720};
  ASSERT_TRUE(eventually([&] {
    shot = demo.screenshot();
    return shot.w == 960 && shot.h == 720 && match(shot, pic, screen) > 0.999;
  })) << "window " << shot.w << "x" << shot.h << ", match " << match(shot, pic, screen);
  // 320 x 200 shown at 4:3: the picture fills the 960 x 720 window, each pixel 3 wide and 3.6 high.
  const Rect lit = lit_area(shot);
  EXPECT_EQ(lit.x, 0);
  EXPECT_EQ(lit.y, 0);
  EXPECT_EQ(lit.w, 960);
  EXPECT_EQ(lit.h, 720);
  expect_pointer_at(shot, pic, 200, 55);
  // Crisp: a column of one-pixel stripes stays sharp (each stripe's middle has its own colour).
  int wx, wy;
  window_point(pic, 100, 105, wx, wy);
  EXPECT_TRUE(near(shot.at(wx, wy), {255, 255, 0}, 12));  // colour 6 at an even column
  window_point(pic, 101, 105, wx, wy);
  EXPECT_TRUE(near(shot.at(wx, wy), {255, 0, 0}, 12));  // colour 3 at an odd column

  demo.key("Escape");
  EXPECT_EQ(demo.wait_exit(), 0) << demo.errors();
  EXPECT_NE(demo.output().find("bye"), std::string::npos);
}

TEST(WindowHost, LetterboxesAResizedWindowAndMapsTheMouseThroughTheBars) {
  Demo demo;
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  demo.xdo("windowmove " + demo.window() + " 0 0");  // all of it on the 1280 x 1024 screen
  demo.xdo("windowsize " + demo.window() + " 1200 600");
  demo.xdo("mousemove --window " + demo.window() + " 20 20");
  demo.xdo("mousemove --window " + demo.window() + " 400 150");
  ASSERT_TRUE(demo.wait_for("mouse 160 50")) << demo.output();  // (400 - 200) * 640 / 800, 150 * 200 / 600
  demo.key("s");
  ASSERT_TRUE(demo.wait_for("saved 160 50 1")) << demo.output();
  const std::vector<uint8_t> screen = demo.program_screen();

  Image shot;
  const Rect pic = picture_in(1200, 600);
  ASSERT_EQ(pic.x, 200);
  ASSERT_EQ(pic.w, 800);
  ASSERT_TRUE(eventually([&] {
    shot = demo.screenshot();
    return shot.w == 1200 && shot.h == 600 && match(shot, pic, screen) > 0.999;
  })) << "window " << shot.w << "x" << shot.h << ", match " << match(shot, pic, screen);
  const Rect lit = lit_area(shot);
  EXPECT_NEAR(lit.x, 200, 1);
  EXPECT_EQ(lit.y, 0);
  EXPECT_NEAR(lit.w, 800, 2);
  EXPECT_EQ(lit.h, 600);
  EXPECT_NEAR(static_cast<double>(lit.w) / lit.h, 4.0 / 3.0, 0.01);
  expect_pointer_at(shot, pic, 160, 50);

  // On a bar the mouse stays at the picture's nearest edge.
  demo.xdo("mousemove --window " + demo.window() + " 100 300");
  EXPECT_TRUE(demo.wait_for("mouse 0 100")) << demo.output();
  demo.xdo("mousemove --window " + demo.window() + " 1150 599");
  EXPECT_TRUE(demo.wait_for("mouse 639 199")) << demo.output();

  demo.key("Escape");
  EXPECT_EQ(demo.wait_exit(), 0) << demo.errors();
}

TEST(WindowHost, ClicksKeysAndColourChangesReachTheProgram) {
  Demo demo;
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  demo.xdo("mousemove --window " + demo.window() + " 20 20");
  demo.xdo("mousemove --window " + demo.window() + " 300 200");
  ASSERT_TRUE(demo.wait_for("mouse 200 55")) << demo.output();
  // A click as quick as a tool makes it is still seen: the press lasts a moment for the program.
  demo.xdo("click 1");
  EXPECT_TRUE(demo.wait_for("buttons 1 200 55\nbuttons 0 200 55\n")) << demo.output();
  demo.xdo("click 3");
  EXPECT_TRUE(demo.wait_for("buttons 2 200 55\nbuttons 0 200 55\n")) << demo.output();
  demo.xdo("mousedown 1");
  demo.xdo("mousemove --window " + demo.window() + " 600 360");
  EXPECT_TRUE(demo.wait_for("mouse 400 100")) << demo.output();
  demo.xdo("mouseup 1");
  EXPECT_TRUE(demo.wait_for("buttons 0 400 100")) << demo.output();

  // Keys through port 60h and the BIOS buffer: characters, shifted, extended keys as 0 and a code.
  demo.key("a shift+a Up F1 Return space 1");
  EXPECT_TRUE(demo.wait_for("key 97\nkey 65\nkey 0 72\nkey 0 59\nkey 13\nkey 32\nkey 49\n")) << demo.output();

  // A change of the DAC alone is shown: the blue background turns to the new colour.
  demo.key("d");
  ASSERT_TRUE(demo.wait_for("dac")) << demo.output();
  const Rect pic{0, 0, 960, 720};
  int wx, wy;
  window_point(pic, 10, 100, wx, wy);
  Image shot;
  EXPECT_TRUE(eventually([&] {
    shot = demo.screenshot();
    return shot.w == 960 && near(shot.at(wx, wy), {203, 40, 121});
  }));

  demo.key("Escape");
  EXPECT_EQ(demo.wait_exit(), 0) << demo.errors();
  EXPECT_NE(demo.output().find("key 27\nbye\n"), std::string::npos) << demo.output();
}

TEST(WindowHost, CloseButtonEndsEvenALongWaitTheProgramsOwnWay) {
  Demo demo;
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  demo.key("w");
  ASSERT_TRUE(demo.wait_for("waiting"));
  const auto asked = Clock::now();
  demo.close_window();
  ASSERT_TRUE(demo.wait_for("closing")) << demo.output();
  EXPECT_EQ(demo.wait_exit(), 0) << demo.errors();
  // The close ended the ten-second wait ("waited" never came), and the program's own exit still
  // took its two seconds: the waits after the close work as before. (Virtual time never runs
  // ahead of the host's, so a busy host can only make the exit longer.)
  EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(1900));
  EXPECT_NE(demo.output().find("closing\nclosed\n"), std::string::npos) << demo.output();
  EXPECT_EQ(demo.output().find("waited"), std::string::npos) << demo.output();
}

TEST(WindowHost, SignalsCloseAndASecondOneEndsAtOnce) {
  {
    Demo demo;
    ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
    ::kill(demo.pid(), SIGTERM);
    ASSERT_TRUE(demo.wait_for("closing")) << demo.output();
    EXPECT_EQ(demo.wait_exit(), 0);
    EXPECT_NE(demo.output().find("closed"), std::string::npos) << demo.output();
  }
  {
    Demo demo;
    ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
    ::kill(demo.pid(), SIGINT);
    ASSERT_TRUE(demo.wait_for("closing")) << demo.output();
    ::kill(demo.pid(), SIGINT);  // during the program's two-second exit
    // Ended at once: by the signal's status, before the slow exit could print "closed".
    EXPECT_EQ(demo.wait_exit(), 130);
    EXPECT_EQ(demo.output().find("closed"), std::string::npos) << demo.output();
  }
}

TEST(WindowHost, TheBeepReachesTheSoundCardAt1000Hz) {
  Demo demo;
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  demo.key("Escape");
  ASSERT_EQ(demo.wait_exit(), 0) << demo.errors();
  const int rate = audio_rate(demo.output());
  ASSERT_GE(rate, 8000) << demo.output();
  const std::vector<float> s = recorded_sound(demo);
  // The tone: where the sound is loud.
  size_t first = s.size(), last = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) > 0.1f) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, last) << "no sound in " << s.size() << " samples";
  const double seconds = static_cast<double>(last - first) / rate;
  // sound(1000); delay(400); nosound(). The tone's length in virtual time is the speaker
  // renderer's (tested on the headless host); here the disk driver takes the sound in real
  // time, and on a busy computer the window host drops sound to keep up or the card plays a gap,
  // so only a wide bound holds: the tone comes while the window opens, and on a loaded two-core
  // machine under the sanitizers the host dropped all but 0.038 s of it.
  std::printf("the tone lasted %.3f s\n", seconds);
  EXPECT_GT(seconds, 0.02);
  EXPECT_LT(seconds, 0.8);
  // Where the host dropped much of the tone to keep up, the drops are spread through it and no
  // 100 ms stretch is whole: its pitch and purity say nothing of the card's sound then.
  if (std::fabs(seconds - 0.4) > 0.05) {
    std::printf("the window host dropped or padded sound (a busy computer): the tone's pitch is not judged\n");
    return;
  }

  // The tone's strongest frequency, and nothing but the square wave's odd harmonics near it in
  // strength, in the cleanest 100 ms of the tone (away from any place where the driver's timing
  // made the window host drop or pad).
  const size_t n = static_cast<size_t>(rate) / 10;
  double bestPurity = 0, peakHz = 0, spurHz = 0;
  for (size_t from = first + n / 4; from + n + n / 4 < last; from += n / 5) {
    double best = 0, bestHz = 0;
    for (double hz = 500; hz <= 1500; hz += 2) {
      const double p = power_at(s, from, n, hz, rate);
      if (p > best) best = p, bestHz = hz;
    }
    double worst = 0, worstHz = 0;
    for (double hz = 100; hz <= std::min(20000.0, rate / 2.0 - 100); hz += 10) {
      const double harmonic = std::round(hz / 1000.0);
      if (static_cast<int>(harmonic) % 2 == 1 && std::fabs(hz - harmonic * 1000.0) < 300) continue;
      const double p = power_at(s, from, n, hz, rate);
      if (p > worst) worst = p, worstHz = hz;
    }
    const double purity = best / std::max(worst, 1e-30);
    if (purity > bestPurity) bestPurity = purity, peakHz = bestHz, spurHz = worstHz;
  }
  std::printf("tone at %.0f Hz; strongest other frequency %.0f Hz, %.1f dB below\n", peakHz, spurHz, 10 * std::log10(bestPurity));
  EXPECT_NEAR(peakHz, 1000, 5);
  // The renderer's own purity (band-limited, no aliases) is measured in virtual time on the
  // headless host. Here a busy computer makes the window host drop a little sound, spread over
  // many pieces: the small slips of phase put side bands within a few hundred hertz of the tone
  // and its harmonics. What must hold is that the card plays the square wave: no even harmonics,
  // and no aliases away from the odd ones.
  EXPECT_LT(-10 * std::log10(bestPurity), -40.0) << "strongest other frequency " << spurHz << " Hz";
}

TEST(WindowHost, ASilencePausesTheSoundAndTheNextToneStartsWithoutAClick) {
  Demo demo;
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  demo.key("p");  // 600 ms of silence, then 200 ms at 600 Hz
  ASSERT_TRUE(demo.wait_for("piped 600 Hz")) << demo.output();
  demo.key("Escape");
  ASSERT_EQ(demo.wait_exit(), 0) << demo.errors();
  const std::string out = demo.output();
  EXPECT_NE(out.find("paused 1\n"), std::string::npos) << out;
  const int rate = audio_rate(out);
  ASSERT_GE(rate, 8000) << out;
  std::printf("%s", out.substr(out.find("worst sound latency")).c_str());
  const std::vector<float> s = recorded_sound(demo);
  // The two tones are told apart by their pitches: a busy host may leave gaps inside a tone
  // longer than the quiet between them.
  const std::vector<Tone> tones = tones_in(s, rate);
  ASSERT_EQ(pitches_of(tones), (std::vector<int>{1000, 600})) << s.size() << " samples";
  const size_t first = tones[1].first, last = tones[1].last;
  // The second tone begins with the tone itself, not a click: a step lasts a few samples.
  const auto start = loud_stretches(std::vector<float>(s.begin() + static_cast<std::ptrdiff_t>(first), s.end()),
                                    static_cast<size_t>(rate) / 20);
  EXPECT_GT(start.front().second - start.front().first, static_cast<size_t>(rate) / 100) << "a click before the tone";
  const double seconds = static_cast<double>(last - first) / rate;
  std::printf("the second tone lasted %.3f s\n", seconds);
  // 200 ms; a busy host drops some of it to keep up with the card (measured down to 167 ms), or
  // the card plays a gap.
  EXPECT_GT(seconds, 0.05);
  EXPECT_LT(seconds, 0.4);
  // Before the tone only the quiet lead-in, no step from the paused device.
  const size_t lead = static_cast<size_t>(rate) / 100;
  ASSERT_GT(first, lead);
  float before = 0;
  for (size_t i = first - lead; i + 20 < first; ++i) before = std::max(before, std::fabs(s[i]));
  EXPECT_LT(before, 0.02f);
  // The tone itself, in its cleanest 50 ms: where the host had to cut much of it up, no 50 ms of
  // it may be whole, and its pitch is not judged (as the beep's).
  if (std::fabs(seconds - 0.2) > 0.05) {
    std::printf("the window host dropped or padded sound (a busy computer): the tone's pitch is not judged\n");
    return;
  }
  const size_t n = static_cast<size_t>(rate) / 20;
  double purest = 0;
  for (size_t from = first; from + n <= last; from += n / 10) {
    purest = std::max(purest, power_at(s, from, n, 600, rate) / std::max(power_at(s, from, n, 420, rate), 1e-30));
  }
  EXPECT_GT(purest, 100);
}

TEST(WindowHost, AChangingPictureIsShownAtMostSeventyTimesASecond) {
  Demo demo;
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  demo.key("f");
  // A busy host makes the program's second longer.
  ASSERT_TRUE(demo.wait_for("flashed ", std::chrono::seconds(90))) << demo.output();
  const std::string out = demo.output();
  const size_t at = out.find("flashed ");
  ASSERT_NE(at, std::string::npos) << out;
  // 18 ticks: 0.99 s of colour changes on every pass (longer in real time on a slow host).
  int frames = 0, ms = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "flashed %d in %d ms", &frames, &ms), 2) << out;
  // Virtual time never runs ahead of the host's: the second takes at least its 0.99 s. A busy
  // host shows fewer frames, never more; a few are shown whatever the load.
  EXPECT_GE(ms, 900);
  EXPECT_LE(frames, 70 * std::max(ms, 1000) / 1000 + 1) << ms << " ms";
  EXPECT_GE(frames, 2);
  demo.key("Escape");
  EXPECT_EQ(demo.wait_exit(), 0) << demo.errors();
}

TEST(WindowHost, AltEnterIsTheWindowsKeyNotTheProgramsEnter) {
  Demo demo;
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  // Full screen (over the whole screen: the tests' X server has no window manager) and back, each
  // toggle seen done before the next key: a busy host once took a second Alt+Enter sent while it
  // was still busy with the first for a plain Enter.
  auto window_width = [&demo](int w) { return eventually([&] { return demo.screenshot().w == w; }); };
  demo.key("alt+Return");
  EXPECT_TRUE(window_width(1280)) << "full screen";
  demo.key("alt+Return");
  EXPECT_TRUE(window_width(960)) << "back in the window";
  demo.key("Return");
  EXPECT_TRUE(demo.wait_for("key 13\n")) << demo.output();
  demo.key("Escape");
  EXPECT_EQ(demo.wait_exit(), 0) << demo.errors();
  const std::string out = demo.output();
  EXPECT_EQ(out.find("key 13\n"), out.rfind("key 13\n")) << "one Enter only: " << out;
}

TEST(WindowHost, WithoutASoundDeviceTheProgramRunsSilentWithOneWarning) {
  Demo demo("no-such-driver");
  ASSERT_TRUE(demo.wait_for("beeped")) << demo.output() << demo.errors();
  ASSERT_TRUE(demo.find_window());
  demo.key("a");
  EXPECT_TRUE(demo.wait_for("key 97\n")) << demo.output();
  demo.key("Escape");
  EXPECT_EQ(demo.wait_exit(), 0) << demo.errors();
  EXPECT_NE(demo.output().find("audio-rate 0\n"), std::string::npos) << demo.output();
  const std::string err = demo.errors();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("no sound device"), std::string::npos) << err;
  EXPECT_NE(err.find("silent"), std::string::npos) << err;
}

}  // namespace
