// What the window tests share: a program started on the window host in its own process and
// folder, input sent to its window, screenshots of it, and bounded waits for its answers.
//
// These tests drive a separate process in real time, so they wait (with a time limit) for the
// program to answer, unlike the virtual-time tests of the other folders.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "own_x_server.h"
#include "support/test_folder.h"

using Clock = std::chrono::steady_clock;
// How long a wait for the program may take: long, for a busy host under a sanitizer; a test goes
// on as soon as the program has answered.
constexpr auto PATIENCE = std::chrono::seconds(30);

// Output of a shell command (run with a time limit, so that a stuck tool cannot hang the test).
std::string sh(const std::string& command);
// Runs `check` until it holds or the time is up.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = PATIENCE);

struct Rgb {
  int r, g, b;
};

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  Rgb at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * w + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

inline bool near(Rgb a, Rgb b, int tolerance = 6) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Binary PPM (P6, maxval 255).
Image read_ppm(const std::string& bytes);

// The largest 4:3 rectangle centred in a window.
struct Rect {
  int x, y, w, h;
};
Rect picture_in(int w, int h);
// Where the centre of screen pixel (sx, sy) lands in the window.
void window_point(const Rect& pic, int sx, int sy, int& wx, int& wy);
// Share of the program's screen pixels that the window shows in their colour (sampled at the
// centre of each pixel's place in the picture rectangle).
double match(const Image& shot, const Rect& pic, const std::vector<uint8_t>& screen);

class Demo;

// The game's data files in the build (the pictures and the tune), to copy into a test's folder.
std::vector<std::string> game_files();

// The sample rate the program reports at its end (0 when it does not).
int audio_rate(const std::string& out);
// What SDL's disk driver played, as float samples.
std::vector<float> recorded_sound(const Demo& demo);
// The loud stretches of a recording, as [first, last] sample pairs: samples louder than `loud`
// closer together than `gap` belong to one stretch.
std::vector<std::pair<size_t, size_t>> loud_stretches(const std::vector<float>& s, size_t gap, float loud = 0.1f);
// Power of a frequency in the `n` samples from `from` (Hann window), by Goertzel's recurrence.
double power_at(const std::vector<float>& s, size_t from, size_t n, double hz, int rate);

// A tone of a recording: where it is loud, from its first to its last sample, and its pitch.
struct Tone {
  size_t first, last;
  int hz;
};
// The tones of a recording, told apart by their pitches (those the window's test program plays:
// its beeps at 1000 Hz and the 'p' key's). A busy host may fall behind the card inside a tone (the
// card then plays silence, measured up to 214 ms) and may shorten the quiet between two tones
// (measured down to 61 ms), so the gaps alone do not say where one tone ends: each loud stretch
// takes the strongest of the pitches, and stretches of one pitch in a row are one tone. (A tone of
// a pitch of 0 is one too short to be judged.)
std::vector<Tone> tones_in(const std::vector<float>& s, int rate);
std::vector<int> pitches_of(const std::vector<Tone>& tones);
// The level of a tone: the median of the root mean squares of its 10 ms windows where the card
// played sound. A busy host may have dropped or padded sound anywhere in the tone; the windows of
// silence, and the few that hold an edge, do not move the median.
double level(const std::vector<float>& s, const Tone& tone, int rate);

// How a program is started: which, with what arguments, SDL's sound driver (the disk driver
// writes what it plays to "audio.raw"), further environment, files to copy into its folder.
struct Launch {
  std::string program = WINDOW_DEMO;
  std::vector<std::string> args;
  std::string audioDriver = "disk";
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::string> filesFrom;  // paths copied into the program's folder first
};

// A program on the window host, in its own process and folder; killed if still running at
// the end. A DISPLAY in the launch's environment is the one its window is looked for on.
class Demo {
 public:
  explicit Demo(const char* audioDriver = "disk") : Demo(Launch{WINDOW_DEMO, {}, audioDriver, {}, {}}) {}
  explicit Demo(const Launch& launch);
  ~Demo();
  Demo(const Demo&) = delete;
  Demo& operator=(const Demo&) = delete;

  std::string output() const { return folder_.read("out.txt"); }
  std::string errors() const { return folder_.read("err.txt"); }
  const TestFolder& folder() const { return folder_; }
  pid_t pid() const { return pid_; }

  bool wait_for(const std::string& text, std::chrono::milliseconds limit = PATIENCE);

  // The program's window, once it is there.
  bool find_window();
  const std::string& window() const { return window_; }

  void xdo(const std::string& args) { sh(on_display("xdotool " + args)); }
  // Moves the pointer to screen pixel (x, y) of a 960 x 720 window and clicks it.
  void click_screen(int x, int y);
  void key(const std::string& keys);
  // The window's title.
  std::string title();
  Image screenshot();
  // The screen as the program saw it at its last 's' key.
  std::vector<uint8_t> program_screen() const;

  // Exit status, or -1 when the program has not ended in time (a signal shows as 128 + it).
  int wait_exit(std::chrono::milliseconds limit = PATIENCE);

  // What a window manager sends when the player clicks the window's close button.
  void close_window();

 private:
  // A shell command run on the program's display.
  std::string on_display(const std::string& command) const;

  TestFolder folder_;
  std::string display_;  // empty: the test's own
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string window_;
};
