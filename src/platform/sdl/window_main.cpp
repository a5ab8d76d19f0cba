// The game for players: the port's options, the player's folder and the data folder, then the
// program on the window host.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/main.h"
#include "game/outcome.h"
#include "game/statistics.h"
#include "platform/demo/recorder.h"
#include "platform/demo/replay_host.h"
#include "platform/pc/host_files.h"
#include "platform/port/game_folders.h"
#include "platform/port/options.h"
#include "platform/port/pictures_folder.h"
#include "platform/port/settings.h"
#include "platform/port/panel_controls.h"
#include "platform/sdl/window_capture.h"
#include "platform/sdl/window_host.h"

namespace {

namespace fs = std::filesystem;

// The game ended well, but a file asked for (the demo, a video) could not be written.
constexpr int STATUS_NOT_WRITTEN = 1;

// The game with a recorder watching for the whole run: the demo of it, for --record and for the
// videos of F11, which replay it.
int kept_run(pc::WindowHost& host, const pc::Options& options, const pc::GameFolders& folders,
             const std::filesystem::path& languageFolder, pc::DemoRecorder& recorder) {
  const int status = host.run_program(karmu_main, options.programArgs);
  recorder.finish(status, game_outcome(), pc::player_files(folders.player, game_player_files()));
  const pc::CaptureSource source{&recorder.demo(), {karmu_main, game_outcome, game_player_files()}, folders.data,
                                 languageFolder};
  if (!pc::film_captured_parts(source, host.captured_parts(), host.screenshot_folder()) && status == 0) {
    return STATUS_NOT_WRITTEN;
  }
  return status;
}

pc::Demo run_start(const pc::Options& options, const pc::GameFolders& folders) {
  pc::Demo start;
  start.options = pc::window_option_words(options);
  start.args = options.programArgs;
  start.data = pc::data_prints(folders.data, game_data_files());
  start.files = pc::player_files(folders.player, game_player_files());
  return start;
}

// The game for the player, kept as a demo for F11's videos.
int play(pc::WindowHost& host, const pc::Options& options, const pc::GameFolders& folders) {
  pc::DemoRecorder recorder(host.pc(), run_start(options, folders));
  return kept_run(host, options, folders, folders.language, recorder);
}

// The game with its demo written when it ends.
int record(pc::WindowHost& host, const pc::Options& options, const pc::GameFolders& folders) {
  pc::DemoFile output(options.record);
  if (!output.open()) {
    std::fprintf(stderr, "karmu: cannot write the demo %s\n", options.record.string().c_str());
    return pc::STATUS_BAD_OPTIONS;
  }
  pc::DemoRecorder recorder(host.pc(), run_start(options, folders));
  const int status = kept_run(host, options, folders, {}, recorder);
  if (!output.write(pc::format_demo(recorder.demo()))) {
    std::fprintf(stderr, "karmu: cannot write the demo %s\n", options.record.string().c_str());
    return status == 0 ? STATUS_NOT_WRITTEN : status;
  }
  return status;
}

// A demo played in the window: checked as karmu_replay checks it, played in a folder of its own
// (the player's own statistics are not touched), and its end checked against the recording.
int replay(pc::WindowHost& host, const pc::Options& options, const pc::GameFolders& folders) {
  const std::string name = options.replay.string();
  auto refuse = [&name](const std::string& why) {
    std::fprintf(stderr, "karmu: %s: %s\n", name.c_str(), why.c_str());
    return pc::STATUS_BAD_OPTIONS;
  };
  pc::Demo demo;
  pc::ReplayFolder scratch;
  std::string why = pc::set_up_replay(options.replay, folders.data, demo, scratch);
  if (!why.empty()) return refuse(why);
  pc::start_as_recorded(host.pc(), demo, scratch.path());
  pc::DemoReplay demoReplay(host.pc(), demo);
  host.play_back(&demoReplay);
  const int status = host.run_program(karmu_main, demo.args);
  host.play_back(nullptr);
  if (host.closed_by_player()) return 0;  // the player stopped the replay
  why = demoReplay.check_end(status, game_outcome(), pc::player_files(scratch.path(), game_player_files()));
  return why.empty() ? status : refuse(why);
}

// What the program printed has reached standard output, or a line on standard error says it has
// not (a full disk, /dev/full) and the run ends with the status of a run whose results were lost.
int output_checked(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "karmu: cannot print on standard output (%s): the report is lost\n",
               pc::failure_from_errno(errno).text.c_str());
  return status == 0 ? STATUS_STATISTICS_NOT_SAVED : status;
}

// Where the folders are looked for: the environment and the options.
pc::FolderSearch folder_search(const pc::Options& options, const char* argv0) {
  pc::FolderSearch search;
  search.executableDir = pc::program_folder(argv0);
  search.installedData = search.executableDir.parent_path() / "share" / "karmu";
  search.xdgDataHome = std::getenv("XDG_DATA_HOME");
  search.home = std::getenv("HOME");
  search.karmuData = std::getenv("KARMU_DATA");
  if (!options.dir.empty()) search.dir = options.dir;
  if (!options.data.empty()) search.data = options.data;
  if (!options.lang.empty()) search.language = options.lang;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      search.locale = value;
      break;
    }
  }
  return search;
}

// The player's folder and the data folder; an old statistics file in the current folder is
// carried into the player's folder, with a line.
bool find_folders(const pc::FolderSearch& search, pc::GameFolders& folders) {
  std::string error;
  if (!pc::find_game_folders(search, folders, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  std::error_code ec;
  std::string message;
  if (pc::carry_old_statistics(fs::current_path(ec), folders.player, message) != pc::OldStatistics::NONE) {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
  return true;
}

// The settings file's settings under the command line's; each bad line of the file is told.
bool read_settings(const std::vector<std::string>& words, const pc::Options& given, pc::Options& options) {
  const bool chosen = !given.config.empty();
  const std::filesystem::path file =
      chosen ? given.config : pc::usual_settings_file(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  pc::Options base;
  std::vector<std::string> problems;
  pc::read_settings_file(file, chosen, base, problems);
  for (const std::string& line : problems) std::fprintf(stderr, "%s\n", line.c_str());
  std::string error;
  if (pc::parse_options(words, base, options, error)) return true;
  std::fprintf(stderr, "karmu: %s\n", error.c_str());
  return false;
}

// The screenshot folder set, else the default one.
std::filesystem::path screenshot_folder(const pc::Options& options, const pc::FolderSearch& search) {
  if (!options.screenshotFolder.empty()) return options.screenshotFolder;
  std::string userDirs, why;
  bool missing = false;
  const auto file = pc::user_dirs_file(std::getenv("XDG_CONFIG_HOME"), search.home);
  if (!file.empty() && !pc::read_small_file(file, pc::LARGEST_SETTINGS_FILE, userDirs, why, missing)) userDirs.clear();
  return pc::default_screenshot_folder(search, userDirs);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  pc::Options given;
  std::string error;
  if (!pc::parse_options(words, given, error)) {
    std::fprintf(stderr, "karmu: %s\n", error.c_str());
    return pc::STATUS_BAD_OPTIONS;
  }
  if (given.version) {
    std::fputs(pc::version_text().c_str(), stdout);
    return 0;
  }
  pc::WindowHost::install_signal_handlers();
  pc::WindowHost host;
  if (given.help || (!given.programArgs.empty() && given.programArgs.front() == "/?")) {
    // The game prints its own help through the virtual PC's console, without a window, a
    // player's folder or a data folder.
    if (given.help) std::fputs(pc::options_help().c_str(), stdout);
    std::fflush(stdout);
    return output_checked(host.run_program(karmu_main, {"/?"}));
  }
  pc::Options options;
  if (!read_settings(words, given, options)) return pc::STATUS_BAD_OPTIONS;
  const pc::FolderSearch search = folder_search(options, argc > 0 ? argv[0] : nullptr);
  options.screenshotFolder = screenshot_folder(options, search);
  if (options.printconf) {
    std::fputs(pc::settings_text(options).c_str(), stdout);
    return output_checked(0);
  }

  pc::GameFolders folders;
  if (!find_folders(search, folders)) return pc::STATUS_BAD_OPTIONS;
  // Reads look in the player's folder, then in the data folder; every write goes to the player's.
  host.pc().files().set_folders(folders.player, folders.data);
  // The English pictures are read before the Finnish ones; a demo plays on the Finnish machine.
  if (options.record.empty() && options.replay.empty()) host.pc().files().set_language_folder(folders.language);
  if (options.lang == "en" && folders.language.empty()) {
    std::fprintf(stderr, "karmu: %s holds no English pictures: the machine is in Finnish\n",
                 (folders.data / pc::ENGLISH_FOLDER).string().c_str());
  }
  pc::WindowHost::Settings settings;
  settings.fullscreen = options.fullscreen;
  settings.scale = options.scale;
  settings.volume = options.volume;
  settings.mute = options.mute;
  settings.screenshotFolder = options.screenshotFolder;
  settings.screenshot4x3 = options.screenshot4x3;
  settings.capture = options.replay.empty();
  host.set_settings(settings);
  host.set_controls(pc::panel_controls(), pc::panel_listening_check());
  if (!options.replay.empty()) return output_checked(replay(host, options, folders));
  if (!options.record.empty()) return output_checked(record(host, options, folders));
  return output_checked(play(host, options, folders));
}
