// karmu_replay: plays a demo recorded with karmu --record on the headless host, at full speed,
// and checks that it is the recorded game to its end. Prints what the game printed; can save the
// screen at given moments, the speaker's sound and the statistics file the game left, and film the
// game as a video with its sound.
//
// Status 0 when the replay was the recorded game to its end; 2 for a demo that cannot be played
// (unreadable, damaged, truncated, of another version, recorded with other game files) or a replay
// that went out of step, each with one line on standard error; 1 when an output cannot be written.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/main.h"
#include "game/outcome.h"
#include "platform/demo/replay_host.h"
#include "platform/export/export.h"
#include "platform/port/game_folders.h"
#include "platform/realtime/cp437.h"
#include "replay_options.h"
#include "video/replay_film.h"

namespace {

namespace fs = std::filesystem;

using replay_tool::STATUS_REFUSED;
using replay_tool::STATUS_WRITE_FAILED;

// SIGTERM, SIGINT and SIGHUP end the replay as they would without this, but with its scratch
// folder removed first. The handler interrupts the replay where it is and uses only calls that are
// safe in a signal handler: the folder holds files alone (the game's, copied in, and what the game
// wrote), read with getdents64 and removed one by one, then the folder.
class ScratchRemovedOnSignal {
 public:
  // Once the folder is there (without one there is nothing to remove); a signal the replay was
  // started to ignore (nohup, a background job) stays ignored.
  static void arm(const fs::path& folder) {
    const std::string path = folder.string();
    if (path.empty() || path.size() >= sizeof folder_) return;
    std::memcpy(folder_, path.c_str(), path.size() + 1);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
      struct sigaction now {};
      if (sigaction(s, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
      struct sigaction on {};
      on.sa_handler = removed_then_ended;
      on.sa_flags = SA_RESETHAND;  // the signal's own action again, for the raise below
      sigemptyset(&on.sa_mask);
      sigaction(s, &on, nullptr);
    }
  }

 private:
  static void removed_then_ended(int signal) {
    const int fd = ::open(folder_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      // Removing entries while reading them may pass over some: read again until none is left.
      for (int pass = 0; pass < 8 && remove_entries(fd) > 0; ++pass) ::lseek(fd, 0, SEEK_SET);
      ::close(fd);
    }
    ::rmdir(folder_);
    ::raise(signal);  // taken once this handler returns: the program ends by the signal
  }

  // Removes the files `fd` lists; how many it removed.
  static int remove_entries(int fd) {
    alignas(8) char buffer[4096];
    int removed = 0;
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) return removed;
      for (long at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const Dirent64*>(buffer + at);
        const char* name = entry->name;
        const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
        if (!dots && ::unlinkat(fd, name, 0) == 0) ++removed;
        at += entry->length;
      }
    }
  }

  struct Dirent64 {
    uint64_t inode;
    int64_t next;
    unsigned short length;
    unsigned char type;
    char name[1];
  };

  static inline char folder_[4096] = "";
};

struct Shot {
  pc::Clocks at;
  fs::path file;
};

struct Request {
  fs::path demo, data, wav, statistics;
  std::vector<Shot> shots;
  pc::FilmRequest film;
  bool videoOptions = false;  // any of the video's options given
};

// A moment in seconds of the run, or "end" (the screen as the run left it).
bool moment(const std::string& text, pc::Clocks& at) {
  if (text == "end") {
    at = pc::NEVER;
    return true;
  }
  char* rest = nullptr;
  errno = 0;
  const double s = std::strtod(text.c_str(), &rest);
  if (text.empty() || *rest != '\0' || errno != 0 || !(s >= 0) || s > 1e9) return false;
  at = pc::clocks_from_ms(s * 1000.0);
  return true;
}

bool is_video_option(const std::string& a) {
  return a == "--video" || a == "--from" || a == "--to" || a == "--video-size" || a == "--fps";
}

// The video's options.
bool video_option(const std::string& a, const std::string& value, Request& r, std::string& error) {
  pc::FilmRequest& film = r.film;
  r.videoOptions = true;
  if (a == "--video") {
    film.file = value;
  } else if (a == "--from" || a == "--to") {
    pc::Clocks at = 0;
    if (!moment(value, at) || at == pc::NEVER) {
      error = a + " takes a moment in seconds, not \"" + value + "\"";
      return false;
    }
    (a == "--from" ? film.from : film.to) = at;
  } else if (a == "--video-size") {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(value.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 320 || h < 200 ||
        w > 7680 || h > 4320 || w % 2 || h % 2) {
      error = "--video-size takes an even WIDTHxHEIGHT from 320x200 to 7680x4320, not \"" + value + "\"";
      return false;
    }
    film.format.width = w;
    film.format.height = h;
  } else if (value == "70" || value == "60") {
    film.format.framesPerSecond = std::atoi(value.c_str());
  } else {
    error = "--fps takes 70 (the VGA's own rate) or 60, not \"" + value + "\"";
    return false;
  }
  return true;
}

bool parse(int argc, char** argv, Request& r, std::string& error) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const replay_tool::ReplayOption* option = replay_tool::find_replay_option(a);
    const size_t values = option ? option->values : 0;
    if (i + values >= args.size() && values > 0) {
      const bool value = is_video_option(a) && a != "--video";
      error = a + " needs " + (values == 2 ? "a moment and a file" : value ? "a value" : "a name");
      return false;
    }
    if (a == "--data") {
      r.data = args[++i];
    } else if (a == "--wav") {
      r.wav = args[++i];
    } else if (a == "--statistics") {
      r.statistics = args[++i];
    } else if (a == "--screenshot") {
      Shot shot;
      if (!moment(args[i + 1], shot.at)) {
        error = "--screenshot takes a moment in seconds or \"end\", not \"" + args[i + 1] + "\"";
        return false;
      }
      shot.file = args[i + 2];
      r.shots.push_back(shot);
      i += 2;
    } else if (is_video_option(a)) {
      if (!video_option(a, args[++i], r, error)) return false;
    } else if (a.rfind("--", 0) == 0) {
      error = "unknown option " + a;
      return false;
    } else if (!r.demo.empty()) {
      error = "one demo at a time";
      return false;
    } else {
      r.demo = a;
    }
  }
  if (r.demo.empty()) error = "no demo named";
  if (r.videoOptions && r.film.file.empty()) {
    error = "--from, --to, --video-size and --fps go with --video";
    return false;
  }
  if (r.film.to <= r.film.from) {
    error = "--to must come after --from";
    return false;
  }
  return !r.demo.empty();
}

// The game files: beside an installed karmu_replay in share/karmu, or in the build's game folder.
fs::path default_data() {
  std::error_code ec;
  const fs::path bin = pc::program_folder(nullptr);
  for (const fs::path& folder : {bin.parent_path() / "share" / "karmu", bin.parent_path() / "game"}) {
    if (fs::exists(folder / game_data_files().front(), ec)) return folder;
  }
  return bin.parent_path() / "share" / "karmu";
}

int refuse(const Request& r, const std::string& why) {
  std::fprintf(stderr, "karmu_replay: %s: %s\n", r.demo.string().c_str(), why.c_str());
  return STATUS_REFUSED;
}

}  // namespace

int main(int argc, char** argv) {
  Request r;
  std::string error;
  if (!parse(argc, argv, r, error)) {
    std::fprintf(stderr, "karmu_replay: %s; %s", error.c_str(), replay_tool::replay_usage().c_str());
    return STATUS_REFUSED;
  }
  if (r.data.empty()) r.data = default_data();
  pc::Demo demo;
  pc::ReplayFolder scratch;
  ScratchRemovedOnSignal::arm(scratch.path());
  const std::string why = pc::set_up_replay(r.demo, r.data, demo, scratch);
  if (!why.empty()) return refuse(r, why);

  const bool video = !r.film.file.empty();
  pc::ReplayHost m(demo, r.wav.empty() && !video ? pc::SpeakerHistory::RECENT : pc::SpeakerHistory::WHOLE_RUN);
  r.film.progress = isatty(STDERR_FILENO) != 0;
  r.film.expectedEnd = demo.end.time;
  pc::ReplayFilm film(m, r.film);
  if (video) {
    const std::string opened = film.start();
    if (!opened.empty()) {
      std::fprintf(stderr, "karmu_replay: %s\n", opened.c_str());
      return STATUS_WRITE_FAILED;
    }
  }
  std::vector<fs::path> written;
  std::vector<bool> taken(r.shots.size(), false);
  bool writeFailed = false;
  auto shoot = [&](size_t i) {
    const Shot& shot = r.shots[i];
    taken[i] = true;
    if (pc::save_screen_png(m.pc().vga(), shot.file)) {
      written.push_back(shot.file);
    } else {
      std::fprintf(stderr, "karmu_replay: cannot write %s\n", shot.file.string().c_str());
      writeFailed = true;
    }
  };
  for (size_t i = 0; i < r.shots.size(); ++i) {
    if (r.shots[i].at != pc::NEVER) m.at_call_after(r.shots[i].at, [&shoot, i](pc::ReplayHost&) { shoot(i); });
  }
  const std::string failure = m.play({karmu_main, game_outcome, game_player_files()}, scratch.path());
  if (!failure.empty()) {
    std::error_code ec;
    for (const fs::path& f : written) fs::remove(f, ec);
    return refuse(r, failure);
  }
  // Moments after the program's last service call: the screen as the run left it.
  for (size_t i = 0; i < r.shots.size(); ++i) {
    if (!taken[i]) shoot(i);
  }
  if (!r.wav.empty() && !pc::save_speaker_wav(m.pc().speaker(), 0, m.now(), r.wav)) {
    std::fprintf(stderr, "karmu_replay: cannot write %s\n", r.wav.string().c_str());
    writeFailed = true;
  }
  if (video) {
    const std::string filmed = film.finish(m.now());
    if (!filmed.empty()) {
      std::fprintf(stderr, "karmu_replay: %s\n", filmed.c_str());
      writeFailed = true;
    }
  }
  if (!r.statistics.empty()) {
    std::error_code ec;
    fs::copy_file(scratch.path() / game_player_files().front(), r.statistics, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "karmu_replay: cannot write %s (%s)\n", r.statistics.string().c_str(), ec.message().c_str());
      writeFailed = true;
    }
  }
  const std::string& console = m.pc().runtime().console_output();
  std::fputs(pc::cp437_to_utf8(console.data(), console.size()).c_str(), stdout);
  std::printf("karmu_replay: %s: the recorded game to its end (%zu inputs, %.1f s, status %d)\n",
              r.demo.string().c_str(), demo.inputs.size(), pc::ms_from_clocks(m.now()) / 1000.0, m.status());
  return writeFailed ? STATUS_WRITE_FAILED : 0;
}
