// Virtual time following an audio clock that keeps its own pace: the host's clock is the test's,
// the audio device a model that moves its clock on in callbacks 10 ms apart, at a pace of its own
// (slower than real time on a busy machine), sometimes standing still for a while.
#include "platform/realtime/audio_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/test_host_clock.h"

namespace {

using pc::AudioPace;
using pc::Clocks;
using std::chrono::milliseconds;

constexpr auto CALLBACK = milliseconds(10);  // the device's callbacks
constexpr auto READ = milliseconds(5);       // the host's readings of the clock

double seconds_since_start(Time t) { return std::chrono::duration<double>(t - START).count(); }
double ms_of(Clocks c) { return 1000.0 * static_cast<double>(c) / pc::PIT_HZ; }

// The device: its clock's pace at each host moment (0: standing still), read as the pair of its
// last callback (the clock and the host's moment then).
struct Device {
  std::function<double(Time)> pace;
  Time lastCallback = START;
  double audio = 0;
  bool running = true;
  void run_to(Time t) {
    while (lastCallback + CALLBACK <= t) {
      lastCallback += CALLBACK;
      if (running) audio += pace(lastCallback) * std::chrono::duration<double>(CALLBACK).count();
    }
  }
};

struct PacedRun {
  pc::Pacer pacer{test_clock};
  AudioPace follower;
  Device device;
  double worstStep = 0;  // the largest step of virtual time between two readings, in ms

  explicit PacedRun(std::function<double(Time)> pace) {
    hostNow = START;
    device.pace = std::move(pace);
    pacer.start(0);
  }
  // Reads the clock every READ for `span`; `check` after each reading.
  void play(std::chrono::milliseconds span, const std::function<void()>& check = [] {}) {
    const Time end = hostNow + span;
    while (hostNow < end) {
      const Clocks before = pacer.host_now();
      hostNow += READ;
      device.run_to(hostNow);
      if (device.running) follower.observe(pacer, device.lastCallback, device.audio);
      else follower.stop(pacer);
      const Clocks after = pacer.host_now();
      EXPECT_GE(after, before);
      worstStep = std::max(worstStep, ms_of(after - before));
      check();
    }
  }
  // Virtual time against the audio clock's present time (positive: virtual time ahead); both
  // start at 0.
  double ahead_ms() const {
    const double sinceCallback = std::chrono::duration<double>(hostNow - device.lastCallback).count();
    return ms_of(pacer.host_now()) - 1000 * (device.audio + sinceCallback * device.pace(hostNow));
  }
};

TEST(AudioPace, VirtualTimeKeepsToAnAudioClockOfAnyPaceWithinBounds) {
  for (double pace : {1.0, 0.95, 0.7, 0.58, 1.02, 1.6}) {
    SCOPED_TRACE(pace);
    PacedRun run([pace](Time) { return pace; });
    run.play(milliseconds(2000));
    EXPECT_TRUE(run.follower.following());
    EXPECT_NEAR(run.follower.clock_pace(), pace, 0.002);
    // From now on virtual time stays with the audio clock: what the program sends, the device
    // plays as fast, and the player's queue keeps its length.
    run.play(milliseconds(8000), [&] { EXPECT_NEAR(run.ahead_ms(), 0, 2.0); });
    EXPECT_NEAR(ms_of(run.pacer.host_now()), 10000 * pace, 12.0);
    // Steps of the host's pace until the pace is known, then at most the correction's.
    EXPECT_LE(run.worstStep, 5 * std::max(1.0, pace * (1 + AudioPace::MOST_CORRECTION)) + 0.01);
  }
}

TEST(AudioPace, AStallOfTheAudioClockIsMadeUpSlowlyWithoutAJump) {
  // The device stands still for 120 ms a second in, and loses that time.
  PacedRun run([](Time t) {
    const double s = seconds_since_start(t);
    return s > 1.0 && s <= 1.12 ? 0.0 : 1.0;
  });
  run.play(milliseconds(1000));
  double worstBehind = 0;
  run.play(milliseconds(300), [&] { worstBehind = std::max(worstBehind, run.ahead_ms()); });
  EXPECT_GT(worstBehind, 50);  // virtual time went on at first: the queue grew
  // Virtual time slowed down by at most MOST_CORRECTION of the pace, never stood still nor jumped.
  EXPECT_GE(run.pacer.pace(), 0.5);
  run.play(milliseconds(2000));
  EXPECT_NEAR(run.ahead_ms(), 0, 2.0);
  EXPECT_TRUE(run.follower.following());
  EXPECT_LE(run.worstStep, 5 * (1 + AudioPace::MOST_CORRECTION) + 0.01);
}

TEST(AudioPace, AClockFarFromRealTimeGivesThePacingBackToTheHostsClock) {
  double pace = 0.3;
  PacedRun run([&pace](Time) { return pace; });
  run.play(milliseconds(2000));
  EXPECT_FALSE(run.follower.following());
  EXPECT_NEAR(run.follower.clock_pace(), 0.3, 0.01);  // the figure is kept
  EXPECT_EQ(run.pacer.pace(), 1.0);
  EXPECT_EQ(run.follower.fallbacks(), 1u);  // counted once, not at every reading
  // Back within bounds: followed; then too fast for a while: the host's clock again.
  pace = 1;
  run.play(milliseconds(2000));
  EXPECT_TRUE(run.follower.following());
  pace = 2.5;
  run.play(milliseconds(2000));
  EXPECT_FALSE(run.follower.following());
  EXPECT_EQ(run.follower.fallbacks(), 2u);
  EXPECT_EQ(run.pacer.pace(), 1.0);
  EXPECT_LE(run.worstStep, 5 * 2 * (1 + AudioPace::MOST_CORRECTION) + 0.01);
}

TEST(AudioPace, ARestingClockHandsOverToTheHostsClockAndBackWithoutAJump) {
  PacedRun run([](Time) { return 0.7; });
  run.play(milliseconds(2000));
  ASSERT_TRUE(run.follower.following());
  // The sound rests: the host's clock at once, from where virtual time is.
  run.device.running = false;
  const Clocks atRest = run.pacer.host_now();
  run.play(milliseconds(1000));
  EXPECT_FALSE(run.follower.following());
  EXPECT_EQ(run.pacer.pace(), 1.0);
  EXPECT_NEAR(ms_of(run.pacer.host_now() - atRest), 1000, 6.0);
  // It wakes: the reading it rested with comes first and is left out; the relation starts
  // afresh from the present virtual time, and virtual time follows the clock again.
  const double audioAtWake = run.device.audio;
  run.device.running = true;
  const Clocks atWake = run.pacer.host_now();
  run.play(milliseconds(3000));
  EXPECT_TRUE(run.follower.following());
  const double audioPassed = run.device.audio - audioAtWake;
  EXPECT_NEAR(ms_of(run.pacer.host_now() - atWake), 1000 * audioPassed, 0.2 * 1000 * 0.3 + 6.0);
  EXPECT_NEAR(run.follower.distance_seconds(), 0, 0.002);
  EXPECT_LE(run.worstStep, 5 * (1 + AudioPace::MOST_CORRECTION) + 0.01);
}

TEST(AudioPace, StartsOverFromWhereVirtualTimeIsWhenThePacersClockIsLaidOnAfresh) {
  PacedRun run([](Time) { return 0.8; });
  run.play(milliseconds(2000));
  run.pacer.start(pc::clocks_from_ms(50000));
  run.follower.start_over();
  run.play(milliseconds(1000));
  EXPECT_TRUE(run.follower.following());
  EXPECT_NEAR(run.follower.distance_seconds(), 0, 0.002);
  EXPECT_NEAR(ms_of(run.pacer.host_now()), 50000 + 800, 6.0);
}

}  // namespace
