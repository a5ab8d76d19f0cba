// A game recorded in the real window (run under Xvfb, clicks sent with xdotool) and replayed on
// the headless host by karmu_replay: the same game to its end (every input's screen and random
// numbers, the reels, the counters and the money), the same statistics file, and the same picture
// as the window showed before the game was ended.
//
// The window runs in real time in a process of its own, so the test waits for it, with limits.
#include <gtest/gtest.h>

#include <algorithm>

#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "decoded_video.h"
#include "picture_settled.h"
#include "platform/demo/demo.h"
#include "support/game_controls.h"
#include "support/program_run.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What a shell command printed (with a time limit, so that a stuck tool cannot hang the test).
std::string output_of(const std::string& command) {
  std::string out;
  FILE* p = ::popen(("timeout 10 " + command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// RGB pixels of a picture, rows from the top.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

Picture read_png(const std::string& file) {
  Picture pic;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return pic;
  image.format = PNG_FORMAT_RGB;
  pic.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) return Picture{};
  pic.w = static_cast<int>(image.width);
  pic.h = static_cast<int>(image.height);
  return pic;
}

// karmu in the real window, started in its own folder, which is its player's folder too.
class WindowGame {
 public:
  WindowGame(const fs::path& folder, std::vector<std::string> args) : folder_(folder) {
    args.insert(args.begin(), {KARMU_PROGRAM, "--dir", "."});
    pid_ = start_program(folder, args,
                         {"SDL_AUDIODRIVER=dummy", "LSAN_OPTIONS=suppressions=" WINDOW_LSAN_SUPPRESSIONS ":print_suppressions=0",
                          "ASAN_OPTIONS=fast_unwind_on_malloc=0"},
                         folder / "out.txt", folder / "err.txt");
  }
  ~WindowGame() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  WindowGame(const WindowGame&) = delete;
  WindowGame& operator=(const WindowGame&) = delete;

  // The window, once it is there (up to 30 s: a busy host under a sanitizer starts slowly).
  bool find_window() {
    const auto end = Clock::now() + 30s;
    while (Clock::now() < end) {
      std::istringstream ids(output_of("xdotool search --all --pid " + std::to_string(pid_) + " --name '^Karmu$'"));
      if (ids >> window_) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // A left click on screen point p of the 960 x 720 window, then `settle` for the game to answer.
  void click(gametest::Point p, std::chrono::milliseconds settle = 600ms) {
    const int wx = static_cast<int>((p.x + 0.5) * 3), wy = static_cast<int>((p.y + 0.5) * 3.6);
    output_of("xdotool mousemove --window " + window_ + " " + std::to_string(wx) + " " + std::to_string(wy));
    std::this_thread::sleep_for(100ms);
    output_of("xdotool click 1");
    std::this_thread::sleep_for(settle);
  }
  std::string title() { return output_of("xdotool getwindowname " + window_); }
  // Waits up to 10 s for the window's title to hold `part` (or, `holds` false, no longer to).
  bool title_holds(const std::string& part, bool holds = true) {
    const auto end = Clock::now() + 10s;
    while (Clock::now() < end) {
      if ((title().find(part) != std::string::npos) == holds) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  void key(const std::string& name) {
    output_of("xdotool windowfocus " + window_);
    output_of("xdotool key " + name);
  }
  // The window's picture, scaled back to 320 x 200 by taking the middle of each pixel.
  Picture screen() {
    const std::string file = (folder_ / "window.png").string();
    output_of("import -window " + window_ + " -depth 8 png:" + file);
    const Picture shot = read_png(file);
    Picture pic;
    if (shot.w != 960 || shot.h != 720) return pic;
    pic.w = 320, pic.h = 200;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        for (int k = 0; k < 3; ++k) {
          const size_t from = (static_cast<size_t>(y * 36 / 10 + 1) * 960 + x * 3 + 1) * 3 + k;
          pic.rgb.push_back(shot.rgb[from]);
        }
    return pic;
  }
  // Exit status, or -1 when the game has not ended within `limit`.
  int wait_exit(std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return exit_status(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string window_;
};

// Mean brightness of a picture (0 for none).
double brightness(const Picture& pic) {
  if (pic.rgb.empty()) return 0;
  double sum = 0;
  for (uint8_t v : pic.rgb) sum += v;
  return sum / static_cast<double>(pic.rgb.size());
}

// Share of pixels above row `rows` whose colours agree within a little (the window may filter).
double agreement(const Picture& a, const Picture& b, int rows) {
  if (a.rgb.size() != b.rgb.size() || a.rgb.size() < static_cast<size_t>(rows) * 320 * 3) return 0;
  size_t same = 0;
  for (size_t i = 0; i < static_cast<size_t>(rows) * 320 * 3; i += 3) {
    bool near = true;
    for (int k = 0; k < 3; ++k) near = near && std::abs(a.rgb[i + k] - b.rgb[i + k]) <= 8;
    same += near;
  }
  return static_cast<double>(same) / (rows * 320.0);
}

// A folder with the game's files and a statistics file.
void fill_game_folder(TestFolder& folder) {
  for (const char* name : {"KARMU_A.PCX", "KARMU_B.PCX", "KARMU_C.PCX", "KARMU_D.PCX", "KARMU_E.PCX", "KARMU_F.PCX",
                           "karmu.wav"}) {
    fs::copy_file(fs::path(KARMU_GAME_DIR) / name, folder / name);
  }
  folder.write("karmu.til", "100\r\n80\r\n80\r\n(dpros=8)\r\n");
}

// Ends the game with Esc (a click first ends a win's lamps); its exit status, or -1.
int end_with_escape(WindowGame& game) {
  int status = -1;
  for (int attempt = 0; attempt < 3 && status < 0; ++attempt) {
    game.click(gametest::NOWHERE, 300ms);
    game.key("Escape");
    status = game.wait_exit(10s);
  }
  return status;
}

TEST(WindowRecording, ReplaysHeadlessAsTheSameGame) {
  TestFolder folder;
  fill_game_folder(folder);
  Picture before;
  {
    WindowGame game(folder.path(), {"--record", "game.demo", "--mute", "/G"});
    ASSERT_TRUE(game.find_window()) << folder.read("err.txt");
    // The machine has faded in; a click that comes while the game is busy is held for it.
    ASSERT_TRUE(wait_for_settled_picture([&] { return brightness(game.screen()); }, 40, 30s)) << folder.read("err.txt");
    game.click(gametest::COIN5);
    for (int k = 0; k < 5; ++k) game.click(gametest::line_button(k));
    game.click(gametest::SPIN, 12s);             // the reels and a win's count
    game.click(gametest::NOWHERE, 2s);           // ends a win's blinking lamps
    game.click(gametest::PAGE_C, 1s);
    game.click(gametest::NOWHERE, 1s);   // back from the page
    before = game.screen();
    ASSERT_EQ(end_with_escape(game), 0) << folder.read("err.txt");
  }
  ASSERT_EQ(before.w, 320) << "the window's picture";
  const std::string report = folder.read("out.txt");
  EXPECT_NE(report.find("Peliin sy\xc3\xb6tetyt rahat:     5 mk     (   105 mk)"), std::string::npos) << report;

  pc::Demo demo;
  ASSERT_EQ(pc::parse_demo(folder.read("game.demo"), pc::program_version(), demo), "");
  EXPECT_EQ(demo.args, std::vector<std::string>{"/G"});
  EXPECT_EQ(demo.options, std::vector<std::string>{"--mute"});
  // The window's picture was taken after the release that ended page C, before the next input.
  size_t page = 0;
  while (page < demo.inputs.size() && !(demo.inputs[page].x == 2 * gametest::PAGE_C.x && demo.inputs[page].buttons == 1)) ++page;
  size_t next = page;
  while (next < demo.inputs.size() && demo.inputs[next].buttons == 1) ++next;   // page C's release
  while (next < demo.inputs.size() && demo.inputs[next].buttons != 1) ++next;   // the press that ends the page
  while (next < demo.inputs.size() && demo.inputs[next].buttons == 1) ++next;   // its release
  ASSERT_LT(next + 1, demo.inputs.size()) << "the click on page C and the one that ended it";
  char moment[32];
  std::snprintf(moment, sizeof moment, "%.4f", pc::ms_from_clocks(demo.inputs[next + 1].time - pc::clocks_from_ms(50)) / 1000.0);

  const ProgramRun replay = run_to_end(folder.path(), {KARMU_REPLAY, "--data", folder.path().string(), "--statistics",
                                                      "replayed.til", "--screenshot", moment, "replayed.png", "game.demo"});
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(folder.read("replayed.til"), folder.read("karmu.til"));
  EXPECT_NE(replay.out.find(report), std::string::npos) << "the replay printed the same report";
  const Picture replayed = read_png((folder / "replayed.png").string());
  // The line buttons' lamps (rows 160 on) blink with the clock: the two moments may see them in
  // other phases. Everything above is the same.
  EXPECT_GT(agreement(before, replayed, 160), 0.999);

  // The demo played back in the window: the same game to its end, the player's statistics as they
  // were (the replay plays in a folder of its own).
  const std::string statistics = folder.read("karmu.til");
  {
    WindowGame game(folder.path(), {"--mute", "--replay", "game.demo"});
    ASSERT_TRUE(game.find_window()) << folder.read("err.txt");
    EXPECT_EQ(game.wait_exit(90s), 0) << folder.read("err.txt");
  }
  EXPECT_NE(folder.read("out.txt").find(report), std::string::npos) << "the window's replay printed the same report";
  EXPECT_EQ(folder.read("karmu.til"), statistics);
}

TEST(WindowRecording, ADemoOfAnotherGameIsRefusedInTheWindow) {
  TestFolder folder;
  pc::Demo demo;
  demo.startTime = 852076801;
  demo.callCost = 2;
  demo.args = {"/G"};
  demo.end.time = pc::PIT_HZ;
  folder.write("other.demo", pc::format_demo(demo));
  WindowGame game(folder.path(), {"--mute", "--replay", "other.demo"});
  EXPECT_EQ(game.wait_exit(60s), 2);
  const std::string errors = folder.read("err.txt");
  EXPECT_EQ(errors.rfind("karmu: other.demo: ", 0), 0u) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

// F11 twice: the game between the two presses as a video in the player's folder, made from the
// run's demo, as long in frames and in sound as the time recorded; the title says it records.
TEST(WindowCapture, F11TwiceWritesAVideoOfTheTimeBetween) {
  TestFolder folder;
  fill_game_folder(folder);
  double elapsed = 0;
  {
    WindowGame game(folder.path(), {"--mute", "/G"});
    ASSERT_TRUE(game.find_window()) << folder.read("err.txt");
    ASSERT_TRUE(wait_for_settled_picture([&] { return brightness(game.screen()); }, 40, 30s)) << folder.read("err.txt");
    game.key("F11");
    const auto started = Clock::now();
    EXPECT_TRUE(game.title_holds("recording")) << game.title();
    game.click(gametest::COIN5);
    game.click(gametest::line_button(0));
    game.click(gametest::SPIN, 3s);
    game.key("F11");
    elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    // The title is the window's own again once the game has taken the key (on a busy host later).
    EXPECT_TRUE(game.title_holds("recording", false)) << game.title();
    EXPECT_EQ(game.title().rfind("Karmu", 0), 0u) << game.title();
    ASSERT_EQ(end_with_escape(game), 0) << folder.read("err.txt");
  }
  const std::string errors = folder.read("err.txt");
  const size_t stopped = errors.find("karmu: recording stopped (");
  ASSERT_NE(stopped, std::string::npos) << errors;
  const double seconds = std::atof(errors.c_str() + stopped + std::strlen("karmu: recording stopped ("));
  // The time recorded is the game's, paced to real time: never ahead of what the test waited (a
  // busy machine may hold the game back, so there is no lower bound but a recording at all).
  EXPECT_GT(seconds, 0.0) << errors;
  EXPECT_LT(seconds, elapsed + 2) << errors;

  std::vector<fs::path> videos;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    if (entry.path().extension() == ".webm") videos.push_back(entry.path());
  }
  ASSERT_EQ(videos.size(), 1u) << errors;
  EXPECT_EQ(videos[0].filename().string().rfind("karmu-", 0), 0u) << videos[0];
  const size_t saved = errors.find("karmu: video saved as ");
  ASSERT_NE(saved, std::string::npos) << errors;
  EXPECT_EQ(fs::path(errors.substr(saved, errors.find('\n', saved) - saved)).filename(), videos[0].filename()) << errors;
  const DecodedVideo video = decode_video(videos[0], {0});
  ASSERT_EQ(video.error, "");
  EXPECT_EQ(video.videoCodec, "vp9");
  EXPECT_EQ(video.audioCodec, "opus");
  EXPECT_EQ(video.width, 960);
  EXPECT_EQ(video.height, 720);
  EXPECT_DOUBLE_EQ(video.framesPerSecond, 70);
  // A frame every 1/70 s of the time recorded, the last one begun before the end: up to a frame
  // more than the time holds, and 0.35 of a frame either way for the time printed to a hundredth
  // of a second.
  EXPECT_NEAR(static_cast<double>(video.frameCount), seconds * 70 + 0.5, 0.5 + 0.005 * 70) << seconds << " s";
  EXPECT_NEAR(static_cast<double>(video.sound.size()) / video.sampleRate, seconds, 0.05);
  ASSERT_EQ(video.frames.size(), 1u);
  double lit = 0;
  for (uint32_t p : video.frames[0]) lit += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
  EXPECT_GT(lit / static_cast<double>(video.frames[0].size()), 20) << "the machine, not a black screen";
}

}  // namespace
