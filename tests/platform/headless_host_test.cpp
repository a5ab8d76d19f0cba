// The headless host: its script of actions, its time limit, the close request, the same run
// from the same timeline, and how much of the speaker it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"
#include "support/timer_programs.h"

using pc::Clocks;
using pc::FarVector;
using pc::HeadlessHost;
using pc::PIT_HZ;
using pc::regsIn;
using pc::regsOut;
using pc::TraceEntry;
using namespace pctest;

namespace {
// Runs small programs on the headless host and checks what its script, clock and records make of
// them. A test queues input first, either at fixed times or as then_ actions that wait for the
// program to poll, and run_program then plays it and gives back the exit status. The replay
// program gathers clicks, random numbers, sound and timer interrupts into one run, which is done
// twice and compared. The counter is volatile because the handler changes it while the program
// waits on it.
volatile int replayTicks = 0;
void replay_handler() {
  replayTicks = replayTicks + 1;
  // Without the end of interrupt the controller would hold back further timer ticks and the wait
  // for 5000 would not finish.
  pc::outportb(pc::PORT_PIC_COMMAND, pc::PIC_END_OF_INTERRUPT);
}

// Draws at every click, beeps, prints random numbers and runs a timer handler for a while.
int replay_program(int, char**) {
  regsIn.ax = 0x13;
  pc::int86(pc::INT_VIDEO, &regsIn, &regsOut);
  regsIn.ax = 0;
  pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
  regsIn.ax = 1;
  pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
  // The seed comes from the clock, so two equal runs also need the time of day to repeat.
  pc::srand(static_cast<unsigned>(pc::time() & 0xFFFF));
  // A while under a fast timer handler, as the intro music runs.
  pc::disable();
  // Interrupts stay off while vector and rate change, so no tick arrives with only one of them in
  // place.
  const FarVector saved = pc::getvect(pc::VECTOR_TIMER);
  pc::setvect(pc::VECTOR_TIMER, FarVector{replay_handler, nullptr});
  program_timer(66);
  pc::enable();
  while (replayTicks < 5000) pc::idle();
  pc::disable();
  pc::setvect(pc::VECTOR_TIMER, saved);
  program_timer(0);
  pc::enable();
  int last = 0;
  for (;;) {
    // getch takes the key out of the buffer whatever it is, so the scripted A is dropped and only
    // Esc (27) ends the loop.
    if (pc::kbhit() && pc::getch() == 27) break;
    regsIn.ax = 3;
    pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
    // The mouse driver counts 640 columns across in this mode, so x is halved.
    const int buttons = regsOut.bx, x = regsOut.cx / 2, y = regsOut.dx;
    // Only the change from no button to a button counts; a press held over many polls draws once.
    if (buttons && !last) {
      // The cursor is hidden while the pixel is drawn, or restoring the background under it could
      // undo the change.
      regsIn.ax = 2;
      pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
      pc::video_memory()[y * 320 + x] = static_cast<uint8_t>(pc::rand());
      regsIn.ax = 1;
      pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
      pc::sound(static_cast<uint16_t>(200 + pc::rand() % 2000));
      pc::delay(static_cast<uint16_t>(pc::rand() % 50));
      pc::nosound();
      pc::printf("%d %d %ld\n", x, y, static_cast<long>(pc::clock()));
    }
    last = buttons;
  }
  // Each click draws three random numbers, so the status also shows whether the runs took the same
  // number of them.
  return pc::rand();
}

// What one run leaves behind, with trace and speaker records flattened to plain numbers so that
// whole vectors compare with ==.
struct Replay {
  int status;
  std::string console;
  std::vector<uint8_t> screen;
  std::vector<std::vector<uint64_t>> trace, speaker;
  Clocks end;
};

Replay run_replay() {
  // The counter outlives a run; left at 5000, it would let the second run skip its wait.
  replayTicks = 0;
  HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  m.pc().trace().set_enabled(true);
  m.mouse_at(pc::clocks_from_ms(500), 300, 50, 0);
  m.mouse_screen_at(pc::clocks_from_ms(550), 20, 30, 1);
  m.mouse_screen_at(pc::clocks_from_ms(630), 20, 30, 0);
  m.then_click(100, 80);
  m.then_click(250, 190, pc::clocks_from_ms(40), 2);
  m.then_key(pc::SC_A);
  m.then_click(5, 5);
  m.then_key(pc::SC_ESC);
  Replay r;
  r.status = m.run_program(replay_program, {});
  r.console = m.pc().runtime().console_output();
  r.screen = m.pc().vga().screen_rgb();
  for (const TraceEntry& e : m.pc().trace().entries()) r.trace.push_back({e.kind, e.time, e.a, e.b, e.c, e.d, e.e});
  for (const pc::SpeakerState& s : m.pc().speaker().timeline()) {
    r.speaker.push_back({s.time, s.mode, s.count, s.loaded, s.gate, s.connected});
  }
  r.end = m.now();
  return r;
}
}  // namespace

namespace {
// A program that sounds many short tones, each followed by a wait.
int many_tones(int, char**) {
  // Each round lasts 3 ms, about 6 seconds in all; the 1 ms of silence keeps neighbouring tones
  // apart.
  for (int i = 0; i < 2000; ++i) {
    pc::sound(static_cast<uint16_t>(400 + i % 500));
    pc::delay(2);
    pc::nosound();
    pc::delay(1);
  }
  return 0;
}
}  // namespace

TEST(Headless, ScriptActionsRunWhenTheProgramWaitsForInput) {
  HeadlessHost m;
  m.then_click(100, 50);
  m.then_key(pc::SC_ESC);
  const int status = m.run_program(
      [](int, char**) -> int {
        int clicks = 0;
        for (;;) {
          regsIn.ax = 3;
          pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
          static int last = 0;
          if (regsOut.bx == 1 && last == 0) {
            ++clicks;
            // Column 100 on the screen is reported as 200 by the mouse driver.
            EXPECT_EQ(regsOut.cx, 200);
            EXPECT_EQ(regsOut.dx, 50);
          }
          last = regsOut.bx;
          if (pc::kbhit() && pc::getch() == 27) return clicks;
        }
      },
      {});
  EXPECT_EQ(status, 1);
  EXPECT_LT(m.now(), static_cast<Clocks>(2 * PIT_HZ));
}

TEST(Headless, TimeLimitEndsARunThatNeverFinishes) {
  HeadlessHost m;
  m.set_time_limit(10 * PIT_HZ);
  const int status = m.run_program(
      [](int, char**) -> int {
        for (;;) pc::kbhit();
      },
      {});
  EXPECT_EQ(status, pc::STATUS_TIMED_OUT);
}

TEST(Headless, CloseRequestIsThrownOnceFromAServiceCall) {
  HeadlessHost m;
  m.close_at(pc::clocks_from_ms(500));
  const int status = m.run_program(
      [](int, char**) -> int {
        try {
          for (;;) pc::kbhit();
        } catch (const pc::CloseRequest&) {
          // A second throw here would leave the handler, and the status would not be 7.
          pc::delay(100);  // the program's own ending goes on undisturbed
          return 7;
        }
      },
      {});
  EXPECT_EQ(status, 7);
}

TEST(Headless, ScriptActionsAlsoRunInAWaitLoopThatPausesBetweenPolls) {
  HeadlessHost m;
  m.then_click(10, 10);
  const int status = m.run_program(
      [](int, char**) -> int {
        for (int i = 0; i < 1000; ++i) {
          pc::delay(40);
          regsIn.ax = 3;
          pc::int86(pc::INT_MOUSE, &regsIn, &regsOut);
          if (regsOut.bx == 1) return i;
        }
        return -1;
      },
      {});
  // The press is seen after 7 to 20 pauses of 40 ms, that is 280 to 800 ms; -1, for no press,
  // fails here too.
  EXPECT_GT(status, 5);
  EXPECT_LT(status, 20);
}

TEST(Headless, NoScriptActionWhileTheProgramDoesNotPollForInput) {
  HeadlessHost m;
  bool ran = false;
  m.then([&ran](HeadlessHost&) { ran = true; });
  m.run_program(
      [](int, char**) -> int {
        // Four seconds pass, far longer than the polling loop above needed, so it is the missing
        // polls that hold the action back.
        for (int i = 0; i < 100; ++i) pc::delay(40);  // an animation: no input polls
        return 0;
      },
      {});
  EXPECT_FALSE(ran);
}

TEST(Headless, TheSameTimelineGivesTheSameRun) {
  const Replay a = run_replay();
  const Replay b = run_replay();
  // One line for the timed press and one for each of the three scripted clicks.
  EXPECT_EQ(std::count(a.console.begin(), a.console.end(), '\n'), 4) << a.console;
  // These lower bounds keep the comparisons below from passing on empty records.
  EXPECT_GT(a.speaker.size(), 8u);
  EXPECT_GT(a.trace.size(), 1000u);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.console, b.console);
  EXPECT_EQ(a.screen, b.screen);
  EXPECT_EQ(a.trace, b.trace);
  EXPECT_EQ(a.speaker, b.speaker);
  EXPECT_EQ(a.end, b.end);
}

TEST(Headless, SpeakerHistoryIsKeptWholeOnlyWhenAskedFor) {
  HeadlessHost recent;
  ASSERT_EQ(recent.run_program(many_tones, {}), 0);
  EXPECT_LE(recent.pc().speaker().timeline().size(), 300u) << "a long run keeps only the recent past";

  HeadlessHost whole{pc::SpeakerHistory::WHOLE_RUN};
  ASSERT_EQ(whole.run_program(many_tones, {}), 0);
  const auto changes = whole.pc().speaker().changes(0, whole.now());
  size_t tones = 0;
  // Counts each step from silence to sound, so a tone lost from the start of the history would
  // lower the sum.
  for (size_t i = 1; i < changes.size(); ++i) tones += changes[i - 1].level == 0 && changes[i].level != 0;
  EXPECT_EQ(tones, 2000u) << "the whole run, every tone from the first";
}
