// Memory of whole runs on the headless host: the largest resident size of a process that plays
// the intro with its whole tune (goal: under 8 MB with the speaker's recent history), and one that
// plays a given number of spins (the memory must not grow with the number of spins). Each run is a
// child process of its own, so that its peak is its own.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "game/machine.h"
#include "game/main.h"
#include "game/spin.h"
#include "game/sprites.h"
#include "gfx/draw.h"
#include "game_files.h"
#include "make_assets/assets.h"
#include "platform/headless_host.h"
#include "support/game_controls.h"
#include "support/test_folder.h"

namespace {

// Runs `play` in a child process; its peak resident size in KiB (0 when it failed).
template <class F>
long child_peak_kib(F play) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    play();
    std::_Exit(0);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return usage.ru_maxrss;
}

void IntroPeakMemory(benchmark::State& state) {
  const auto history = state.range(0) ? pc::SpeakerHistory::WHOLE_RUN : pc::SpeakerHistory::RECENT;
  const TestFolder& folder = game_folder();
  long peak = 0;
  for (auto _ : state) {
    peak = child_peak_kib([&] {
      pc::HeadlessHost m(history);
      m.pc().files().set_working_folder(folder.path());
      gametest::watch(
          m, [] { return symbolSprites[9] != nullptr; }, [](pc::HeadlessHost& hm) { hm.pc().request_close(); },
          [] { return false; }, 10);
      m.run_program(karmu_main, {});
    });
    if (peak == 0) state.SkipWithError("the intro did not run");
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(IntroPeakMemory)->ArgName("whole_history")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Spins of the game's own code with the real pictures (speedDelay 0, all five lines bet).
void SpinsPeakMemory(benchmark::State& state) {
  const long spins = state.range(0);
  long peak = 0;
  for (auto _ : state) {
    peak = child_peak_kib([&] {
      pc::HeadlessHost m;
      m.set_time_limit(UINT64_MAX);
      reset_program_state();
      set_mode_13h();
      art::draw_picture('B');
      if (cut_sheet_sprites() != 0) std::_Exit(1);
      art::draw_picture('A');
      machineState.speedDelay = 0;
      for (auto& bet : machineState.lineBets) bet = 1;
      for (long i = 0; i < spins; ++i) {
        run_reels();
        evaluate_lines(1);
      }
    });
    if (peak == 0) state.SkipWithError("the spins did not run");
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(SpinsPeakMemory)->ArgName("spins")->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
