// The window host where there is no display: text-only programs, the failing mode set, the
// host's clock of day and a fast timer handler paced to real time.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "mode_set_program.h"
#include "platform/pc.h"
#include "platform/sdl/window_host.h"
#include "support/test_folder.h"

namespace {

class NoDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
};

int print_only(int, char**) {
  pc::printf("Tervetuloa \x84\x94!\n");
  return 0;
}

TEST_F(NoDisplay, TextOnlyProgramOpensNothingAndPrintsUtf8) {
  pc::WindowHost m;
  testing::internal::CaptureStdout();
  const int status = m.run_program(print_only, {"/?"});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "Tervetuloa \xC3\xA4\xC3\xB6!\n");
  EXPECT_EQ(m.pc().runtime().console_output(), "Tervetuloa \x84\x94!\n");
  EXPECT_FALSE(m.window_open());
  EXPECT_FALSE(m.audio_open());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

TEST_F(NoDisplay, ModeSetEndsTheProgramWithOneLineAndStatus3) {
  const ModeSetRun run = run_mode_set_program();
  EXPECT_EQ(run.status, pc::STATUS_NO_DISPLAY);
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line
  EXPECT_NE(run.err.find("display"), std::string::npos) << run.err;
  EXPECT_FALSE(run.windowOpen);
}

// ---- real time, without a display -------------------------------------------------------------------

int report_time(int, char**) { return static_cast<int>(pc::time()); }

TEST_F(NoDisplay, TheDosClockShowsTheHostsTime) {
  // The game seeds its random numbers from it: every run must start from a different seed.
  pc::WindowHost m;
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const int shown = m.run_program(report_time, {});
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(shown, before);
  EXPECT_LE(shown, after + 1);
  EXPECT_FALSE(m.window_open());
}

volatile int fastCalls = 0;
void fast_timer_handler() {
  fastCalls = fastCalls + 1;
  pc::outportb(0x42, 30);
  pc::outportb(0x20, 0x20);
}

void program_channel0(uint16_t divisor) {
  pc::outportb(0x43, 0x36);
  pc::outportb(0x40, static_cast<uint8_t>(divisor & 0xFF));
  pc::outportb(0x40, static_cast<uint8_t>(divisor >> 8));
}

struct FastRun {
  pc::Clocks virtualSpan = 0;
  double wallSeconds = 0;
  int calls = 0;
};
FastRun fastRun;

// Half a second of a busy wait under a timer handler at 18078 a second, as the intro music runs.
int run_fast_handler(int, char**) {
  pc::VirtualPc& m = pc::VirtualPc::current();
  pc::disable();
  const pc::FarVector saved = pc::getvect(8);
  pc::setvect(8, pc::FarVector{fast_timer_handler, nullptr});
  program_channel0(66);
  pc::outportb(0x43, 0x90);
  pc::outportb(0x61, static_cast<uint8_t>(pc::inportb(0x61) | 3));
  pc::enable();
  pc::idle();
  const int calls0 = fastCalls;
  const pc::Clocks v0 = m.now();
  const auto wall0 = std::chrono::steady_clock::now();
  while (m.now() - v0 < pc::PIT_HZ / 2) pc::idle();
  fastRun.calls = fastCalls - calls0;
  fastRun.virtualSpan = m.now() - v0;
  fastRun.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  pc::disable();
  pc::setvect(8, saved);
  program_channel0(0);
  pc::outportb(0x61, static_cast<uint8_t>(pc::inportb(0x61) & 0xFC));
  pc::enable();
  return 0;
}

TEST_F(NoDisplay, AFastTimerHandlerRunsAtItsRateWithExactTimeStamps) {
  pc::WindowHost m;
  m.pc().trace().set_enabled(true);
  ASSERT_EQ(m.run_program(run_fast_handler, {}), 0);
  // Real time drives the clock: half a second of it, at the handler's rate. Virtual time never
  // runs ahead of the host's; a busy host (the handler's 9,000 calls under a sanitizer) may leave
  // it behind for a while.
  const double virtualSeconds = fastRun.virtualSpan / static_cast<double>(pc::PIT_HZ);
  std::printf("half a second of virtual time took %.3f s\n", fastRun.wallSeconds);
  EXPECT_GE(fastRun.wallSeconds, virtualSeconds - 0.01);
  EXPECT_LT(fastRun.wallSeconds, virtualSeconds + 2.0);
  EXPECT_NEAR(fastRun.calls, static_cast<double>(fastRun.virtualSpan) / 66, 2);
  // Each of the handler's port writes carries its interrupt's own time, however the host ran it.
  // (The first interrupt may have come due while interrupts were still disabled for the set-up,
  // and then runs late at the enable, as on a PC.)
  std::vector<pc::Clocks> writes;
  for (const pc::TraceEntry& e : m.pc().trace().entries()) {
    if (e.kind == pc::TraceEntry::PORT_OUT && e.a == 0x42) writes.push_back(e.time);
  }
  ASSERT_GT(writes.size(), 9000u);
  size_t off = 0;
  for (size_t i = 2; i < writes.size(); ++i) off += writes[i] - writes[i - 1] != 66;
  EXPECT_EQ(off, 0u) << "of " << writes.size() << " writes";
}

// ---- a second close request ------------------------------------------------------------------------

// Two requests to close by signal, with a file open for writing or not, then the file written to
// its end and put in place.
bool signalsWhileWriting = false;
int close_twice_then_save(int, char**) {
  pc::File* f = nullptr;
  try {
    if (signalsWhileWriting) f = pc::fopen("karmu.tmp", "wt");
    ::raise(SIGTERM);
    ::raise(SIGTERM);
    pc::delay(10);
    pc::kbhit();  // the first request reaches the program by here, as it reaches the game
  } catch (const pc::CloseRequest&) {
  }
  if (!f) f = pc::fopen("karmu.tmp", "wt");
  for (int line = 0; line < 4; ++line) pc::fprintf(f, "line %d\n", line);
  pc::fclose(f);
  pc::rename("karmu.tmp", "karmu.til");
  return 0;
}

// Runs it in a child process (the forced end is the end of a process); returns its exit status.
int run_close_twice(bool whileWriting, const TestFolder& folder) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    signalsWhileWriting = whileWriting;
    pc::WindowHost::install_signal_handlers();
    pc::WindowHost m;
    m.pc().files().set_working_folder(folder.path());
    ::_exit(m.run_program(close_twice_then_save, {}));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(NoDisplay, ASecondCloseWaitsForTheFileBeingWrittenThenEnds) {
  {
    TestFolder folder;
    EXPECT_EQ(run_close_twice(true, folder), 0);
    EXPECT_EQ(folder.read("karmu.til"), "line 0\r\nline 1\r\nline 2\r\nline 3\r\n");
  }
  {
    // Nothing being written: the process ends at once, and nothing is written afterwards.
    TestFolder folder;
    EXPECT_EQ(run_close_twice(false, folder), pc::STATUS_FORCED_CLOSE);
    EXPECT_FALSE(std::filesystem::exists(folder / "karmu.til"));
    EXPECT_FALSE(std::filesystem::exists(folder / "karmu.tmp"));
  }
}

}  // namespace
