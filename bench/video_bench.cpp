// A demo filmed by karmu_replay --video, on one core: seconds of play encoded per CPU second
// (goal: a minute of play in well under a minute, that is above 1). The demo is the README clip's
// game (51 s: a coin, five bets, a spin with a win, the payout, both pages), filmed whole at
// 960 x 720 and 70 frames a second; beside it the same replay without a video.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "game/main.h"
#include "game/outcome.h"
#include "game_files.h"
#include "platform/demo/replay_host.h"
#include "support/test_folder.h"
#include "video/replay_film.h"

namespace {

namespace fs = std::filesystem;

const pc::Demo& clip_demo() {
  static const pc::Demo demo = [] {
    std::ifstream in(fs::path(__FILE__).parent_path().parent_path() / "docs" / "clip" / "spin_and_win.demo");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pc::Demo d;
    pc::parse_demo(text, pc::program_version(), d);
    return d;
  }();
  return demo;
}

// Arguments: 0 no video, 1 WebM, 2 MP4.
void FilmedDemo(benchmark::State& state) {
  const pc::Demo& demo = clip_demo();
  if (demo.inputs.empty()) {
    state.SkipWithError("the clip's demo cannot be read");
    return;
  }
  TestFolder out;
  double played = 0;
  for (auto _ : state) {
    pc::ReplayFolder folder;
    if (!pc::prepare_replay_folder(demo, game_folder().path(), folder.path()).empty()) {
      state.SkipWithError("the game files are not those of the demo");
      return;
    }
    pc::ReplayHost m(demo, pc::SpeakerHistory::WHOLE_RUN);
    pc::FilmRequest request;
    request.file = out / (state.range(0) == 1 ? "game.webm" : "game.mp4");
    request.format.threads = 1;
    pc::ReplayFilm film(m, request);
    if (state.range(0) != 0 && !film.start().empty()) state.SkipWithError("the video cannot be started");
    const std::string failure = m.play({karmu_main, game_outcome, game_player_files()}, folder.path());
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    if (state.range(0) != 0 && !film.finish(m.now()).empty()) state.SkipWithError("the video cannot be finished");
    played += pc::ms_from_clocks(m.now()) / 1000.0;
  }
  state.counters["play_s_per_cpu_s"] = benchmark::Counter(played, benchmark::Counter::kIsRate);
}
BENCHMARK(FilmedDemo)->ArgName("video")->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
