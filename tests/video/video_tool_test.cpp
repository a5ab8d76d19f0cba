// karmu_replay --video: a recorded game filmed, read back with the same libraries, its frames
// against the replay's own screenshots enlarged the same way and its sound against the WAV; and
// every output it cannot write refused with one line, leaving no file under the video's name.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "decoded_video.h"
#include "demo/demo_game.h"
#include "platform/realtime/layout.h"
#include "platform/sdl/crisp_scaler.h"
#include "support/program_run.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace demotest;

ProgramRun run_tool(const TestFolder& folder, std::vector<std::string> args, const std::string& shellPrefix = "") {
  args.insert(args.begin(), KARMU_REPLAY);
  if (shellPrefix.empty()) return run_to_end(folder.path(), args);
  std::string command = shellPrefix + " exec";
  for (const std::string& a : args) command += " '" + a + "'";
  return run_to_end(folder.path(), {"/bin/sh", "-c", command});
}

const RecordedFolder& recorded() {
  static const RecordedFolder r(1);
  return r;
}

// A screenshot enlarged as the video enlarges the screen.
std::vector<uint32_t> enlarged_png(const fs::path& file, int w, int h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> screen(64000);
  if (!png_image_begin_read_from_file(&image, file.string().c_str()) || image.width != 320 || image.height != 200) {
    return {};
  }
  image.format = PNG_FORMAT_BGRA;
  if (!png_image_finish_read(&image, nullptr, screen.data(), 0, nullptr)) return {};
  pc::CrispScaler scaler;
  scaler.set_size(w, h, pc::crisp_scale(pc::ScreenRect{0, 0, w, h}, 1 << 14, 1 << 14));
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  scaler.scale(screen.data(), out.data(), w * 4);
  return out;
}

// The mean difference of the two pictures' brightness, 0..255 (the colour is kept at a quarter of
// the resolution in the file, as in every common video).
double mean_difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  auto luma = [](uint32_t p) { return 0.299 * (p >> 16 & 0xFF) + 0.587 * (p >> 8 & 0xFF) + 0.114 * (p & 0xFF); };
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(luma(a[i]) - luma(b[i]));
  return sum / static_cast<double>(a.size());
}

std::vector<float> wav_samples(const std::string& wav) {
  std::vector<float> s;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    s.push_back(static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | static_cast<uint8_t>(wav[i + 1]) << 8) / 32767.0f);
  }
  return s;
}

// The best normalised correlation of `heard` with `expected` over shifts of up to `lag` samples
// (the encoder's delay), and the ratio of their levels.
struct Likeness {
  double correlation = 0, level = 0;
};
Likeness likeness(const std::vector<float>& expected, const std::vector<float>& heard, int lag) {
  Likeness best;
  const size_t n = std::min(expected.size(), heard.size()) - static_cast<size_t>(lag);
  for (int d = -lag; d <= lag; ++d) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = static_cast<size_t>(lag); i < n; ++i) {
      const double x = expected[i], y = heard[i + d];
      xy += x * y, xx += x * x, yy += y * y;
    }
    const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
    if (c > best.correlation) best = {c, std::sqrt(yy / xx)};
  }
  return best;
}

struct Kind {
  const char* file;
  const char* videoCodec;
  const char* audioCodec;
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.file; }

class FilmedGame : public ::testing::TestWithParam<Kind> {};

TEST_P(FilmedGame, HasTheReplaysFramesAndSound) {
  const RecordedFolder& r = recorded();
  ASSERT_EQ(r.recording.status, 0);
  TestFolder out;
  const Kind kind = GetParam();
  // Ten seconds from 4 s: the bets, the spin and its sounds.
  const ProgramRun run = run_tool(out, {"--data", r.folder.path().string(), "--video", (out / kind.file).string(),
                                        "--from", "4", "--to", "14", "--video-size", "640x480", "--screenshot", "6",
                                        (out / "at6.png").string(), "--screenshot", "11.5", (out / "at11.5.png").string(),
                                        "--wav", (out / "whole.wav").string(), r.demoFile});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no progress line off a terminal";
  // Frame 140 is the screen at 6 s, frame 525 that at 11.5 s (the reels turning: the frames
  // either side differ).
  const DecodedVideo v = decode_video(out / kind.file, {140, 525, 138, 524, 526});
  ASSERT_EQ(v.error, "");
  EXPECT_EQ(v.videoCodec, kind.videoCodec);
  EXPECT_EQ(v.audioCodec, kind.audioCodec);
  EXPECT_EQ(v.width, 640);
  EXPECT_EQ(v.height, 480);
  EXPECT_NEAR(v.framesPerSecond, 70, 0.01);
  EXPECT_EQ(v.frameCount, 700);

  const std::vector<uint32_t> at6 = enlarged_png(out / "at6.png", 640, 480);
  const std::vector<uint32_t> at115 = enlarged_png(out / "at11.5.png", 640, 480);
  ASSERT_FALSE(at6.empty());
  ASSERT_GT(mean_difference(at6, at115), 3.0) << "the two moments show different screens";
  constexpr double CODEC_LOSS = 2.5;  // about 1.5 at these settings; another screen is 3 or more
  EXPECT_LT(mean_difference(v.frames[0], at6), CODEC_LOSS);
  EXPECT_LT(mean_difference(v.frames[1], at115), CODEC_LOSS);
  EXPECT_GT(mean_difference(v.frames[0], at115), CODEC_LOSS);
  EXPECT_GT(mean_difference(v.frames[2], at6), CODEC_LOSS);
  EXPECT_GT(mean_difference(v.frames[3], at115), CODEC_LOSS);
  EXPECT_GT(mean_difference(v.frames[4], at115), CODEC_LOSS);

  // The sound is the WAV's from 4 s to 14 s, within the codec's loss.
  const std::vector<float> whole = wav_samples(out.read("whole.wav"));
  ASSERT_GE(whole.size(), 14u * 48000);
  const std::vector<float> part(whole.begin() + 4 * 48000, whole.begin() + 14 * 48000);
  EXPECT_EQ(v.sampleRate, 48000);
  EXPECT_NEAR(static_cast<double>(v.sound.size()), part.size(), 2048.0);
  const Likeness l = likeness(part, v.sound, 1500);
  EXPECT_GT(l.correlation, 0.9);
  EXPECT_NEAR(l.level, 1.0, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FilmedGame,
                         ::testing::Values(Kind{"game.webm", "vp9", "opus"}, Kind{"game.mp4", "h264", "aac"}),
                         [](const auto& info) { return std::string(info.param.file).substr(5); });

TEST(VideoTool, FilmsTheWholeGameAtSixtyFrames) {
  const RecordedFolder& r = recorded();
  TestFolder out;
  const ProgramRun run = run_tool(out, {"--data", r.folder.path().string(), "--video", (out / "all.webm").string(),
                                        "--fps", "60", "--video-size", "320x240", r.demoFile});
  ASSERT_EQ(run.status, 0) << run.err;
  const DecodedVideo v = decode_video(out / "all.webm", {});
  ASSERT_EQ(v.error, "");
  const double seconds = pc::ms_from_clocks(r.recording.demo.end.time) / 1000.0;
  EXPECT_NEAR(static_cast<double>(v.frameCount), seconds * 60, 1.0);
  EXPECT_NEAR(static_cast<double>(v.sound.size()), seconds * 48000, 2048.0);
}

// An animated PNG keeps every pixel: its frames are the screenshots enlarged, exactly.
TEST(VideoTool, AnAnimatedPictureHasTheScreenshotsExactly) {
  const RecordedFolder& r = recorded();
  TestFolder out;
  const ProgramRun run = run_tool(out, {"--data", r.folder.path().string(), "--video", (out / "clip.png").string(),
                                        "--from", "10", "--to", "12", "--video-size", "320x240", "--fps", "60",
                                        "--screenshot", "11.5", (out / "at11.5.png").string(), r.demoFile});
  ASSERT_EQ(run.status, 0) << run.err;
  const DecodedVideo v = decode_video(out / "clip.png", {90, 89});
  ASSERT_EQ(v.error, "");
  EXPECT_EQ(v.videoCodec, "apng");
  EXPECT_EQ(v.audioCodec, "");
  EXPECT_EQ(v.frameCount, 120);
  const std::vector<uint32_t> shot = enlarged_png(out / "at11.5.png", 320, 240);
  EXPECT_EQ(v.frames[0], shot);
  EXPECT_NE(v.frames[1], shot) << "the reels turn from frame to frame";
}

// Every output it cannot write: one line, status 1, and nothing under the video's name or beside it.
TEST(VideoTool, AnOutputItCannotWriteLeavesNoFile) {
  const RecordedFolder& r = recorded();
  struct Case {
    const char* what;
    const char* name;    // in the test's folder
    const char* shell;   // run through the shell with this first
    const char* says;    // after "karmu_replay: " and the file's name
    const char* to;      // the second the film ends at ("": the game's end)
  };
  // The film is written beside its place and moved there at its end, where a place taken by a
  // folder is found: a film of the first second shows that as well as one of the whole game.
  const Case cases[] = {
      {"an unknown kind", "game.avi", "", ": a video's name ends in .webm, .mp4, .apng or .png", ""},
      {"no such folder", "missing/game.webm", "", ": cannot be written (No such file or directory)", ""},
      {"a folder of that name", "taken.webm", "", ": cannot be written (", "1"},
      {"the disk full midway", "game.webm", "trap '' XFSZ; ulimit -f 2000;", ": cannot be written (", ""},
  };
  for (const Case& c : cases) {
    TestFolder out;
    fs::create_directory(out / "taken.webm");
    const std::string file = (out / c.name).string();
    std::vector<std::string> args = {"--data", r.folder.path().string(), "--video", file};
    if (*c.to != '\0') args.insert(args.end(), {"--to", c.to});
    args.push_back(r.demoFile);
    const ProgramRun run = run_tool(out, args, c.shell);
    EXPECT_EQ(run.status, 1) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.rfind("karmu_replay: " + file + c.says, 0), 0u) << c.what << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(out.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"taken.webm"}) << c.what;
    EXPECT_TRUE(fs::is_directory(out / "taken.webm")) << c.what;
  }
}

// A replay that goes out of step is refused, and the video begun is not left anywhere.
TEST(VideoTool, AReplayOutOfStepLeavesNoVideo) {
  const RecordedFolder& r = recorded();
  TestFolder out;
  pc::Demo other = r.recording.demo;
  other.startTime += 1;
  out.write("other.demo", pc::format_demo(other));
  const ProgramRun run = run_tool(out, {"--data", r.folder.path().string(), "--video", (out / "game.webm").string(),
                                        (out / "other.demo").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("other.demo: out of step at "), std::string::npos) << run.err;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"other.demo"});
}

TEST(VideoTool, RefusesBadVideoOptionsWithOneLine) {
  const RecordedFolder& r = recorded();
  struct Case {
    std::vector<std::string> options;
    const char* says;
  };
  const Case cases[] = {
      {{"--video", "v.webm", "--fps", "50"}, "--fps takes 70 (the VGA's own rate) or 60, not \"50\""},
      {{"--video", "v.webm", "--video-size", "300x200"}, "--video-size takes an even WIDTHxHEIGHT from 320x200"},
      {{"--video", "v.webm", "--video-size", "641x480"}, "--video-size takes an even WIDTHxHEIGHT from 320x200"},
      {{"--video", "v.webm", "--from", "10", "--to", "5"}, "--to must come after --from"},
      {{"--video", "v.webm", "--from", "soon"}, "--from takes a moment in seconds, not \"soon\""},
      {{"--from", "3"}, "--from, --to, --video-size and --fps go with --video"},
  };
  for (const Case& c : cases) {
    TestFolder out;
    std::vector<std::string> args = c.options;
    args.push_back(r.demoFile);
    const ProgramRun run = run_tool(out, args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_EQ(run.err.rfind(std::string("karmu_replay: ") + c.says, 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(out / "v.webm"));
  }
}

}  // namespace
