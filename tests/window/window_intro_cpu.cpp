// Measures the CPU the game's intro takes in the window (the picture's colours flowing at about
// 36 steps a second while the music plays) beside a plain SDL event loop's in a window of the
// same size, over the same stretch of real time, with the wake-ups a second of each.
//
// Usage: window_intro_cpu [seconds per measurement, default 10] [the game, default this build's
// karmu]. Needs a display (run it under on_own_display). The game runs as a program of its own,
// with its data folder and a player's folder of its own; its sound goes to SDL's dummy driver unless
// SDL_AUDIODRIVER names another. Prints the figures; asserts none.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Time the intro is given to get going (window, pictures, fade-in) before it is measured.
constexpr auto SETTLE = std::chrono::seconds(3);

struct Figures {
  double cpuPercent = 0;
  double wakesPerSecond = 0;
};

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The plain loop: a window drawn once, then only waiting for events, as a program that shows a
// still picture does.
Figures plain_sdl_loop(double seconds) {
  Figures f;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "window_intro_cpu: no display (%s)\n", SDL_GetError());
    return f;
  }
  SDL_Window* window = SDL_CreateWindow("plain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (renderer) {
    SDL_SetRenderDrawColor(renderer, 40, 40, 80, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    rusage u0{}, u1{};
    getrusage(RUSAGE_SELF, &u0);
    const auto t0 = Clock::now();
    while (seconds_since(t0) < seconds) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 100) && e.type == SDL_QUIT) break;
    }
    getrusage(RUSAGE_SELF, &u1);
    const double wall = seconds_since(t0);
    const auto cpu = [](const rusage& u) {
      return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    f.cpuPercent = 100.0 * (cpu(u1) - cpu(u0)) / wall;
    f.wakesPerSecond = static_cast<double>(u1.ru_nvcsw - u0.ru_nvcsw) / wall;
  }
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return f;
}

// CPU clock ticks (user and system) of a process, from /proc.
long long process_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command's name, which is in parentheses and may hold spaces.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::string field;
  long long utime = 0, stime = 0;
  size_t n = 0;
  for (size_t i = close + 2; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ') {
      ++n;  // n counts from field 3 (state)
      if (n == 12) utime = std::atoll(field.c_str());
      if (n == 13) stime = std::atoll(field.c_str());
      field.clear();
    } else {
      field += text[i];
    }
  }
  return utime + stime;
}

// Voluntary context switches (sleeps) of all the process's threads, from /proc.
long long process_wakes(pid_t pid) {
  long long total = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::atoll(line.c_str() + 24);
    }
  }
  return total;
}

Figures game_intro(double seconds, const char* game, const fs::path& playerFolder) {
  Figures f;
  if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
  const pid_t pid = fork();
  if (pid == 0) {
    // The game's report at its end is not one of the figures.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
    execl(game, game, "--dir", playerFolder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return f;
  std::this_thread::sleep_for(SETTLE);
  const long long ticks0 = process_ticks(pid), wakes0 = process_wakes(pid);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const long long ticks1 = process_ticks(pid), wakes1 = process_wakes(pid);
  const double wall = seconds_since(t0);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  if (ticks0 < 0 || ticks1 < 0) {
    std::fprintf(stderr, "window_intro_cpu: the game ended before it was measured (status %d)\n", status);
    return f;
  }
  f.cpuPercent = 100.0 * static_cast<double>(ticks1 - ticks0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
  f.wakesPerSecond = static_cast<double>(wakes1 - wakes0) / wall;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
  std::string folder = (fs::temp_directory_path() / "window_intro_cpu.XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::perror("window_intro_cpu: a player's folder");
    return 1;
  }
  const Figures plain = plain_sdl_loop(seconds);
  const Figures intro = game_intro(seconds, argc > 2 ? argv[2] : KARMU_GAME, folder);
  std::error_code ec;
  fs::remove_all(folder, ec);
  std::printf("plain SDL event loop: %5.2f %% of one core, %6.0f wake-ups a second over %.0f s\n", plain.cpuPercent,
              plain.wakesPerSecond, seconds);
  std::printf("the game's intro:     %5.2f %% of one core, %6.0f wake-ups a second over %.0f s (sound: %s)\n",
              intro.cpuPercent, intro.wakesPerSecond, seconds, std::getenv("SDL_AUDIODRIVER"));
  return 0;
}
