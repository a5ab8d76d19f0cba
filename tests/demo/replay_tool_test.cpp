// karmu_replay, run as players and developers run it: a recorded game played to its end with the
// outputs asked for, and every demo it cannot play refused with one line and status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo_game.h"
#include "platform/export/export.h"
#include "support/program_run.h"
#include "support/test_folder.h"

namespace {

using namespace demotest;

// karmu_replay with `args`, run in `folder`.
ProgramRun run_tool(const TestFolder& folder, std::vector<std::string> args) {
  args.insert(args.begin(), KARMU_REPLAY);
  return run_to_end(folder.path(), args);
}

const RecordedFolder& recorded_folder() {
  static const RecordedFolder r(2);
  return r;
}

TEST(ReplayTool, PlaysARecordedGameToItsEndWithTheOutputsAskedFor) {
  const RecordedFolder& r = recorded_folder();
  ASSERT_EQ(r.recording.status, 0);
  TestFolder out;
  const ProgramRun run = run_tool(out, {"--data", r.folder.path().string(), "--screenshot", "20", (out / "at20.png").string(),
                                 "--screenshot", "end", (out / "end.png").string(), "--wav", (out / "sound.wav").string(),
                                 "--statistics", (out / "karmu.til").string(), r.demoFile});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // What the game printed, in UTF-8, then the verdict.
  EXPECT_NE(run.out.find("Peliin sy\xc3\xb6tetyt rahat:    10 mk"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("karmu_replay: " + r.demoFile + ": the recorded game to its end (" +
                         std::to_string(r.recording.demo.inputs.size()) + " inputs, "),
            std::string::npos)
      << run.out;
  EXPECT_EQ(out.read("karmu.til"), r.recording.statistics);

  // The screenshots are those of the replay at the same moments.
  TestFolder folder;
  ASSERT_EQ(pc::prepare_replay_folder(r.recording.demo, r.folder.path(), folder.path()), "");
  pc::ReplayHost m(r.recording.demo);
  m.at_call_after(pc::clocks_from_ms(20000),
                  [&](pc::ReplayHost& rm) { pc::save_screen_png(rm.pc().vga(), folder / "at20.png"); });
  ASSERT_EQ(m.play(replayed_game(), folder.path()), "");
  pc::save_screen_png(m.pc().vga(), folder / "end.png");
  EXPECT_FALSE(folder.read("at20.png").empty());
  EXPECT_EQ(out.read("at20.png"), folder.read("at20.png"));
  EXPECT_EQ(out.read("end.png"), folder.read("end.png"));
  EXPECT_NE(out.read("at20.png"), out.read("end.png"));

  // The speaker over the whole run, at 48000 samples a second.
  const std::string wav = out.read("sound.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  const double seconds = pc::ms_from_clocks(r.recording.demo.end.time) / 1000.0;
  EXPECT_NEAR(static_cast<double>(wav.size() - 44) / 2, seconds * 48000, 2);
}

// Games the page recorded with Esc pressed in the intro's music. The music's timer handler runs
// every 66 clocks and its own calls carry time a few clocks past the moment the page moved time
// to; the page took the key there, and the replay delivers it there too.
TEST(ReplayTool, PlaysPageDemosWithEscInTheIntrosMusic) {
  TestFolder data;
  put_game_files(data.path());
  const std::filesystem::path demos = std::filesystem::path(std::getenv("KARMU_SOURCE_DIR")) / "tests/demo/page_demos";
  for (const char* name : {"esc_in_music_1.demo", "esc_in_music_2.demo", "esc_in_music_3.demo"}) {
    TestFolder out;
    const ProgramRun run = run_tool(out, {"--data", data.path().string(), (demos / name).string()});
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_NE(run.out.find(": the recorded game to its end (4 inputs, "), std::string::npos) << name << ": " << run.out;
  }
}

TEST(ReplayTool, RefusesWhatItCannotPlayWithOneLineAndStatus2) {
  const RecordedFolder& r = recorded_folder();
  const std::string good = pc::format_demo(r.recording.demo);
  TestFolder otherData;
  put_game_files(otherData.path());
  otherData.write("KARMU_B.PCX", otherData.read("KARMU_B.PCX") + "?");
  struct Case {
    const char* what;
    std::function<std::string()> text;  // the demo file's content; no file when it is "-"
    std::vector<std::string> before;     // options before the demo
    const char* says;                    // after "karmu_replay: "
  };
  const std::string data = r.folder.path().string();
  const Case cases[] = {
      {"no such file", [] { return std::string("-"); }, {"--data", data}, "DEMO: cannot be read"},
      {"a picture", [] { return std::string("\x89PNG\r\n\x1a\n"); }, {"--data", data}, "DEMO: not a Karmu demo"},
      {"a later version", [&] { return "karmu-demo 7\n" + good.substr(good.find('\n') + 1); }, {"--data", data},
       "DEMO: a demo of format version 7; this karmu plays versions 1 to 3"},
      {"cut short", [&] { return good.substr(0, good.size() * 2 / 3); }, {"--data", data}, "DEMO: truncated"},
      {"a byte changed", [&] { std::string t = good; t[t.size() / 2] ^= 1; return t; }, {"--data", data},
       "DEMO: damaged"},
      {"another game", [&] { pc::Demo d = r.recording.demo; d.startTime += 1; return pc::format_demo(d); },
       {"--data", data, "--statistics", "STATS", "--wav", "WAV", "--screenshot", "1", "SHOT"}, "DEMO: out of step at 3.000 s"},
      {"other game files", [&] { return good; }, {"--data", otherData.path().string()},
       "DEMO: recorded with other game files (KARMU_B.PCX in "},
      {"no game files", [&] { return good; }, {"--data", "/nonexistent"}, "DEMO: the game file KARMU_A.PCX is not in"},
      {"an unknown option", [&] { return good; }, {"--fast"}, "unknown option --fast; usage: karmu_replay "},
      {"a bad moment", [&] { return good; }, {"--screenshot", "soon", "x.png"},
       "--screenshot takes a moment in seconds or \"end\", not \"soon\"; usage: "},
      {"a missing value", [&] { return good; }, {"--data"}, "--data needs a name; usage: "},
  };
  for (const Case& c : cases) {
    TestFolder folder;
    const std::string demo = (folder / "game.demo").string();
    if (c.text() != "-") folder.write("game.demo", c.text());
    std::vector<std::string> args;
    for (const std::string& a : c.before) {
      args.push_back(a == "STATS" || a == "WAV" || a == "SHOT" ? (folder / a).string() : a);
    }
    if (std::string(c.what) != "a missing value") args.push_back(demo);
    const ProgramRun run = run_tool(folder, args);
    std::string says = c.says;
    if (says.rfind("DEMO", 0) == 0) says = demo + says.substr(4);
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_EQ(run.err.rfind("karmu_replay: " + says, 0), 0u) << c.what << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.back(), '\n') << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    for (const char* output : {"STATS", "WAV", "SHOT"}) {
      EXPECT_FALSE(std::filesystem::exists(folder / output)) << c.what << ": a refused replay writes no " << output;
    }
  }
}

TEST(ReplayTool, NamesAnOutputItCannotWrite) {
  const RecordedFolder& r = recorded_folder();
  TestFolder folder;
  const ProgramRun run = run_tool(folder, {"--data", r.folder.path().string(), "--statistics", "/nonexistent/karmu.til", r.demoFile});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("karmu_replay: cannot write /nonexistent/karmu.til (", 0), 0u) << run.err;
}

}  // namespace
