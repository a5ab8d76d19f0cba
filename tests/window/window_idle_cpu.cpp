// Measures the window host while a program idles in a polling loop as the game's main loop does
// (keyboard, mouse status, clock): the CPU it takes over a stretch of real time, with and without
// a lamp blinking through the DAC; how soon a click is seen; how soon a beep is heard; how soon
// the window was up after the mode set; the memory and the threads of the process.
//
// Usage: window_idle_cpu [seconds per measurement, default 10]. Prints the figures; asserts none.
#include <SDL.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/pc.h"
#include "platform/sdl/window_host.h"

namespace {

// The window the program runs on.
pc::WindowHost* theWindow = nullptr;

using Clock = std::chrono::steady_clock;

double seconds = 10;
std::atomic<bool> windowReady{false};
std::atomic<bool> clicking{false};
std::atomic<int64_t> pushedAt{0};  // steady clock nanoseconds of the last press sent

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// CPU seconds of the whole process, or of the calling thread (the program's and the window's).
double cpu_seconds(int who = RUSAGE_SELF) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int mouse_buttons() {
  pc::regsIn.ax = 3;
  pc::int86(0x33, &pc::regsIn, &pc::regsOut);
  return pc::regsOut.bx;
}

// A line of /proc/self/status ("VmRSS", "Threads"...), without its name.
std::string process_status(const std::string& name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) {
      const size_t from = line.find_first_not_of(" \t", name.size() + 1);
      return from == std::string::npos ? "" : line.substr(from);
    }
  }
  return "?";
}

struct Figures {
  double cpuPercent = 0;
  double mainThreadPercent = 0;  // of it, the thread that runs the program and the window
  double wall = 0;
  uint64_t frames = 0;
  int clicks = 0;
  double worstClickMs = 0, sumClickMs = 0;
};

// The game's idle main loop: poll the keyboard, the mouse and the clock; blink a lamp every
// 8 ticks when asked to.
Figures idle_loop(bool lamps, bool clicks) {
  pc::WindowHost& window = *theWindow;
  Figures f;
  const int32_t ticks = static_cast<int32_t>(seconds * 18.2065);
  const int32_t start = pc::clock();
  int32_t lastBlink = start;
  int lastButtons = 0;
  uint8_t phase = 0;
  clicking = clicks;
  const double cpu0 = cpu_seconds();
  const double main0 = cpu_seconds(RUSAGE_THREAD);
  const auto wall0 = Clock::now();
  const uint64_t frames0 = window.frames_presented();
  while (pc::clock() - start < ticks) {
    if (pc::kbhit() && pc::getch() == 27) break;
    const int b = mouse_buttons();
    if (b && !lastButtons && clicks) {
      const double ms = static_cast<double>(now_ns() - pushedAt.load()) / 1e6;
      ++f.clicks;
      f.sumClickMs += ms;
      f.worstClickMs = std::max(f.worstClickMs, ms);
    }
    lastButtons = b;
    const int32_t t = pc::clock();
    if (lamps && t - lastBlink >= 8) {
      lastBlink = t;
      phase ^= 1;
      pc::outportb(0x3C8, 250);
      pc::outportb(0x3C9, phase ? 63 : 20);
      pc::outportb(0x3C9, phase ? 63 : 20);
      pc::outportb(0x3C9, 0);
    }
  }
  clicking = false;
  f.wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  f.cpuPercent = 100.0 * (cpu_seconds() - cpu0) / f.wall;
  f.mainThreadPercent = 100.0 * (cpu_seconds(RUSAGE_THREAD) - main0) / f.wall;
  f.frames = window.frames_presented() - frames0;
  return f;
}

int measure(int, char**) {
  pc::regsIn.ax = 0x13;
  pc::int86(0x10, &pc::regsIn, &pc::regsOut);
  uint8_t* vram = pc::video_memory();
  for (int i = 0; i < 64000; ++i) vram[i] = static_cast<uint8_t>((i / 320 + i % 320) / 4);
  for (int i = 0; i < 320 * 20; ++i) vram[90 * 320 + i] = 250;
  pc::regsIn.ax = 0;
  pc::int86(0x33, &pc::regsIn, &pc::regsOut);
  pc::regsIn.ax = 1;
  pc::int86(0x33, &pc::regsIn, &pc::regsOut);
  pc::delay(300);
  windowReady = true;
  std::printf("window up %.1f ms after the mode set\n", theWindow->window_up_ms());

  const Figures plain = idle_loop(false, false);
  std::printf("idle polling loop:        %5.2f %% of one core over %.1f s, %llu frames (%.2f %% in the program's "
              "thread, the rest in SDL's sound thread and this tool's clicker)\n",
              plain.cpuPercent, plain.wall, static_cast<unsigned long long>(plain.frames), plain.mainThreadPercent);
  const Figures lamps = idle_loop(true, false);
  std::printf("idle loop, blinking lamp: %5.2f %% of one core over %.1f s, %llu frames\n", lamps.cpuPercent,
              lamps.wall, static_cast<unsigned long long>(lamps.frames));
  const Figures clicks = idle_loop(false, true);
  std::printf("idle loop, clicks:        %5.2f %% of one core over %.1f s; %d clicks seen after %.3f ms on average, "
              "%.3f ms at worst\n",
              clicks.cpuPercent, clicks.wall, clicks.clicks, clicks.clicks ? clicks.sumClickMs / clicks.clicks : 0.0,
              clicks.worstClickMs);

  // Beeps: 50 ms tones with 150 ms between them.
  for (int i = 0; i < 10; ++i) {
    pc::sound(static_cast<uint16_t>(500 + 100 * i));
    pc::delay(50);
    pc::nosound();
    pc::delay(150);
  }
  pc::WindowHost& window = *theWindow;
  if (window.audio_open()) {
    std::printf("sound: %d samples a second; from sound() to the card, %.1f ms at worst\n", window.audio_rate(),
                window.worst_sound_latency_ms());
  } else {
    std::printf("sound: no device\n");
  }
  std::printf("process: %s resident (%s at most), %s threads\n", process_status("VmRSS").c_str(),
              process_status("VmHWM").c_str(), process_status("Threads").c_str());
  std::fflush(stdout);
  pc::regsIn.ax = 0x03;
  pc::int86(0x10, &pc::regsIn, &pc::regsOut);
  // The figures are for reading; the run fails only when the clicks never reached the program.
  if (clicks.clicks == 0) {
    std::printf("no click was seen\n");
    return 1;
  }
  return 0;
}

// Sends presses and releases to the window's event queue while the click measurement runs, as the
// display server would.
void clicker(const std::atomic<bool>& stop) {
  while (!stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(137));
    if (!clicking || !windowReady) continue;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = 480;
    e.button.y = 360;
    pushedAt = now_ns();
    SDL_PushEvent(&e);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) seconds = std::max(0.5, std::atof(argv[1]));
  pc::WindowHost::install_signal_handlers();
  pc::WindowHost window;
  theWindow = &window;
  window.pc().files().set_working_folder(std::filesystem::current_path());
  std::atomic<bool> stop{false};
  std::thread pusher(clicker, std::cref(stop));
  const int status = window.run_program(measure, {});
  stop = true;
  pusher.join();
  return status;
}
