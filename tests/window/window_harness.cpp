/*
 * Starts a program in a child process that writes its output, errors and sound to files in a test
 * folder, then judges it by re-reading those files, running X tools and polling waitpid. Input and
 * screenshots need the id that find_window stores, so it comes first. Pictures are compared by
 * mapping screen pixels through picture_in and window_point in match. A recording goes through
 * loud_stretches and power_at inside tones_in, and level measures the tones that come out.
 */
#include "window_harness.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Adds sanitizer options to those already in the environment.
void add_option(const char* variable, const std::string& options) {
  const char* old = std::getenv(variable);
  // An empty variable counts as unset, so the list never starts with a stray colon.
  const std::string value = old && *old ? std::string(old) + ":" + options : options;
  ::setenv(variable, value.c_str(), 1);
}

// An X error of the test's own requests (a window that went away meanwhile) is no failure of
// the program under test: it is ignored rather than ending the test process.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::string sh(const std::string& command) {
  std::string out;
  // A tool that fails or runs out of time shows only as short or empty output, which callers
  // inside `eventually` simply try again.
  FILE* p = ::popen(("timeout 10 " + command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    // Checking before looking at the clock gives even a limit of 0 one try, and one last try after
    // the final sleep.
    if (check()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Image read_ppm(const std::string& bytes) {
  Image img;
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> img.w >> img.h >> maxval;
  // Takes exactly the one whitespace byte after maxval; skipping more could swallow pixel bytes
  // that happen to look like spaces.
  in.get();
  if (magic != "P6" || maxval != 255 || img.w <= 0 || img.h <= 0) return Image{};
  img.rgb.resize(static_cast<size_t>(img.w) * img.h * 3);
  in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
  // A cut-off file gives an empty image, which match scores as 0.
  if (in.gcount() != static_cast<std::streamsize>(img.rgb.size())) return Image{};
  return img;
}

Rect picture_in(int w, int h) {
  // The added 1 and 2 round the divisions to the nearest pixel. 1280 x 1024 is too tall, so the
  // height is 3842 / 4 = 960 with 32 rows above; 960 x 720 fits exactly, at offset 0.
  if (w * 3 >= h * 4) return {(w - (h * 4 + 1) / 3) / 2, 0, (h * 4 + 1) / 3, h};
  return {0, (h - (w * 3 + 2) / 4) / 2, w, (w * 3 + 2) / 4};
}

void window_point(const Rect& pic, int sx, int sy, int& wx, int& wy) {
  // In a 960 x 720 picture, screen pixel (40, 150) maps to 40.5 * 3 = 121 and 150.5 * 3.6 = 541,
  // both rounded down.
  wx = pic.x + static_cast<int>((sx + 0.5) * pic.w / 320.0);
  wy = pic.y + static_cast<int>((sy + 0.5) * pic.h / 200.0);
}

double match(const Image& shot, const Rect& pic, const std::vector<uint8_t>& screen) {
  if (shot.w <= 0 || screen.size() != 320u * 200 * 3) return 0.0;
  int good = 0;
  for (int sy = 0; sy < 200; ++sy) {
    for (int sx = 0; sx < 320; ++sx) {
      int wx, wy;
      window_point(pic, sx, sy, wx, wy);
      // A point outside the shot is a miss, as the divisor stays at all 64000 pixels.
      if (wx >= shot.w || wy >= shot.h) continue;
      const size_t i = (static_cast<size_t>(sy) * 320 + sx) * 3;
      if (near(shot.at(wx, wy), Rgb{screen[i], screen[i + 1], screen[i + 2]})) ++good;
    }
  }
  return good / 64000.0;
}

std::vector<std::string> game_files() {
  std::vector<std::string> files{KARMU_GAME_DIR "/karmu.wav"};
  for (char c = 'A'; c <= 'F'; ++c) files.push_back(std::string(KARMU_GAME_DIR "/KARMU_") + c + ".PCX");
  return files;
}

int audio_rate(const std::string& out) {
  const size_t at = out.find("audio-rate ");
  return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 11);
}

std::vector<float> recorded_sound(const Demo& demo) {
  const std::string raw = demo.folder().read("audio.raw");
  // The division drops an incomplete last sample.
  std::vector<float> s(raw.size() / sizeof(float));
  std::memcpy(s.data(), raw.data(), s.size() * sizeof(float));
  return s;
}

std::vector<std::pair<size_t, size_t>> loud_stretches(const std::vector<float>& s, size_t gap, float loud) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) <= loud) continue;
    // A wave dips through zero within each cycle, so `gap` must outlast those dips. With a gap of
    // 88, loud samples at 100 and 188 share a stretch; 100 and 189 do not.
    if (out.empty() || i - out.back().second > gap) out.push_back({i, i});
    out.back().second = i;
  }
  return out;
}

// The caller keeps from + n within `s` and n above 1, since the Hann window divides by n - 1. The
// window is kept between calls and rebuilt when n changes.
double power_at(const std::vector<float>& s, size_t from, size_t n, double hz, int rate) {
  static std::vector<double> hann;
  if (hann.size() != n) {
    hann.resize(n);
    for (size_t i = 0; i < n; ++i) hann[i] = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
  }
  const double coef = 2 * std::cos(2 * M_PI * hz / rate);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double v = s[from + i] * hann[i] + coef * s1 - s2;
    s2 = s1;
    s1 = v;
  }
  // The result grows with n, so only powers taken over equally long windows compare.
  return s1 * s1 + s2 * s2 - coef * s1 * s2;
}

std::vector<Tone> tones_in(const std::vector<float>& s, int rate) {
  // 10 ms, or 441 samples at 44100 Hz. The rate must be at least 100, or the window is 0 samples
  // and the cutting loop below would not advance.
  const size_t window = static_cast<size_t>(rate) / 100;
  // Each stretch's pitch, from its first 10 ms; one shorter than that (the first samples of a tone
  // the host then fell behind on) has none of its own and goes with its nearer neighbour.
  // A stretch with no quiet between two tones (a busy host may shorten the quiet to nothing) is
  // cut where two 10 ms windows in a row take another pitch.
  auto pitch_at = [&](size_t from) {
    int hz = 0;
    double best = 0;
    for (const int pitch : {1000, 600, 800, 1200, 1400}) {
      const double p = power_at(s, from, window, pitch, rate);
      // Total silence beats nothing here and leaves the pitch at 0.
      if (p > best) best = p, hz = pitch;
    }
    return hz;
  };
  std::vector<Tone> stretches;
  // The 2 ms gap is longer than half a cycle of the lowest pitch, 600 Hz (0.83 ms), so a tone is
  // not split at its zero crossings.
  for (const auto& [first, last] : loud_stretches(s, static_cast<size_t>(rate) / 500, 0.01f)) {
    if (last - first + 1 < window) {
      stretches.push_back({first, last, 0});
      continue;
    }
    stretches.push_back({first, last, pitch_at(first)});
    // Both windows compared must lie inside the stretch: with a window of 441, one of 1323 samples
    // gets a single check, at its second window.
    for (size_t from = first + window; from + 2 * window <= last + 1; from += window) {
      const int hz = pitch_at(from);
      // A window across the change holds both pitches and may be misjudged, so one odd window
      // alone makes no cut.
      if (hz == stretches.back().hz || pitch_at(from + window) != hz) continue;
      stretches.back().last = from - 1;
      stretches.push_back({from, last, hz});
    }
  }
  // Neighbours are looked up in this copy, so a borrowed pitch is not passed on to the next short
  // stretch.
  const std::vector<Tone> judged = stretches;
  for (size_t i = 0; i < stretches.size(); ++i) {
    if (judged[i].hz != 0) continue;
    // With no judged stretch before, any later one is nearer than this. On a tie the earlier one
    // wins: 100 samples back against 50 ahead takes the later pitch, 50 against 50 the earlier.
    size_t nearest = SIZE_MAX;
    for (size_t j = i; j-- > 0;) {
      if (judged[j].hz == 0) continue;
      nearest = judged[i].first - judged[j].last;
      stretches[i].hz = judged[j].hz;
      break;
    }
    for (size_t j = i + 1; j < judged.size(); ++j) {
      if (judged[j].hz == 0) continue;
      if (judged[j].first - judged[i].last < nearest) stretches[i].hz = judged[j].hz;
      break;
    }
  }
  std::vector<Tone> tones;
  for (const Tone& t : stretches) {
    // Joins across any silence, so two separate beeps of one pitch in a row come out as one tone.
    if (!tones.empty() && tones.back().hz == t.hz) {
      tones.back().last = t.last;
    } else {
      tones.push_back(t);
    }
  }
  std::printf("tones:");
  for (size_t i = 0; i < tones.size(); ++i) {
    if (i > 0) std::printf(", %.1f ms apart,", static_cast<double>(tones[i].first - tones[i - 1].last) * 1000 / rate);
    std::printf(" %d Hz %.1f ms", tones[i].hz, static_cast<double>(tones[i].last - tones[i].first) * 1000 / rate);
  }
  std::printf("\n");
  return tones;
}

std::vector<int> pitches_of(const std::vector<Tone>& tones) {
  std::vector<int> hz;
  for (const Tone& t : tones) hz.push_back(t.hz);
  return hz;
}

double level(const std::vector<float>& s, const Tone& tone, int rate) {
  const size_t window = static_cast<size_t>(rate) / 100;
  std::vector<double> levels;
  for (size_t from = tone.first; from + window <= tone.last + 1; from += window) {
    double sum = 0;
    for (size_t i = from; i < from + window; ++i) sum += double{s[i]} * s[i];
    const double rms = std::sqrt(sum / static_cast<double>(window));
    // Silent windows are left out before the median; a tone with none left has level 0.
    if (rms > 0.01) levels.push_back(rms);
  }
  if (levels.empty()) return 0;
  std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
  return levels[levels.size() / 2];
}

Demo::Demo(const Launch& launch) {
  // The parent's X tools must reach the same display as the child's window.
  for (const auto& [name, value] : launch.environment) {
    if (name == "DISPLAY") display_ = value;
  }
  for (const std::string& file : launch.filesFrom) {
    std::filesystem::copy_file(file, folder_ / std::filesystem::path(file).filename());
  }
  const std::string out = (folder_ / "out.txt").string();
  const std::string err = (folder_ / "err.txt").string();
  const std::string audio = (folder_ / "audio.raw").string();
  std::vector<std::string> words{launch.program};
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  // These pointers lead into `words`, which must not change before execv.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    // Each failing step before the program runs has its own status (120, 121, 122), seen through
    // wait_exit. _exit keeps the child from running the test process's exit handlers.
    if (::chdir(folder_.path().c_str()) != 0) ::_exit(120);
    ::setenv("SDL_AUDIODRIVER", launch.audioDriver.c_str(), 1);
    // Under the sanitizers: leave out what the system's libraries hold until the end (their
    // stacks need the slow unwinder to be recognised).
    add_option("LSAN_OPTIONS", "suppressions=" WINDOW_LSAN_SUPPRESSIONS ":print_suppressions=0");
    add_option("ASAN_OPTIONS", "fast_unwind_on_malloc=0");
    ::setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
    // The player's own settings file is not read: a test's settings are its own.
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    // Set last, so a test's own values override the defaults above.
    for (const auto& [name, value] : launch.environment) ::setenv(name.c_str(), value.c_str(), 1);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0) ::_exit(121);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execv(argv[0], argv.data());
    ::_exit(122);
  }
}

Demo::~Demo() {
  // kill with -1 would signal every process it may, so a failed fork is skipped; a reaped pid may
  // already belong to another process.
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool Demo::wait_for(const std::string& text, std::chrono::milliseconds limit) {
  // Searches the output from its start, so text printed before the call counts too.
  return eventually([&] { return output().find(text) != std::string::npos; }, limit);
}

bool Demo::find_window() {
  return eventually([&] {
    std::istringstream ids(sh(on_display("xdotool search --all --pid " + std::to_string(pid_) + " --name '^Karmu$'")));
    std::string id, more;
    ids >> id >> more;
    // Anything but exactly one window is tried again, as the id would be missing or ambiguous.
    if (id.empty() || !more.empty()) return false;
    window_ = id;
    return true;
  });
}

std::string Demo::on_display(const std::string& command) const {
  // `env` is needed because sh puts `timeout 10` in front, which would take a bare assignment for
  // the program's name.
  return display_.empty() ? command : "env DISPLAY=" + display_ + " " + command;
}

void Demo::click_screen(int x, int y) {
  const int wx = static_cast<int>((x + 0.5) * 3), wy = static_cast<int>((y + 0.5) * 3.6);
  xdo("mousemove --window " + window_ + " " + std::to_string(wx) + " " + std::to_string(wy));
  xdo("click 1");
}

void Demo::key(const std::string& keys) {
  // `xdotool key` without a window types into whichever has the focus.
  xdo("windowfocus " + window_);
  xdo("key " + keys);
}

std::string Demo::title() {
  std::string name = sh(on_display("xdotool getwindowname " + window_));
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

Image Demo::screenshot() {
  const std::string file = (folder_ / "shot.ppm").string();
  // A depth of 8 gives the maxval of 255 that read_ppm requires.
  sh(on_display("import -window " + window_ + " -depth 8 ppm:" + file));
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return read_ppm(bytes);
}

std::vector<uint8_t> Demo::program_screen() const {
  // Complete once the demo has printed "saved", which it does after writing the file.
  const std::string s = folder_.read("screen.rgb");
  return std::vector<uint8_t>(s.begin(), s.end());
}

int Demo::wait_exit(std::chrono::milliseconds limit) {
  int status = 0;
  const bool done = eventually(
      [&] {
        // Success reaps the child, so its status can be fetched once; a second call would wait out
        // its limit and return -1.
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        return r == pid_;
      },
      limit);
  if (!done) return -1;
  exited_ = true;
  // A program killed by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Demo::close_window() {
  XSetErrorHandler(ignore_x_error);
  Display* d = XOpenDisplay(display_.empty() ? nullptr : display_.c_str());
  ASSERT_NE(d, nullptr);
  // find_window must have succeeded, since stoul throws on an empty id.
  const Window w = static_cast<Window>(std::stoul(window_));
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With no event mask the X server delivers the event to the client that created the window.
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
}
