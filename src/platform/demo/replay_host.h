// A demo played on the headless host: the run set up as recorded (start time, call cost, the
// data files and the player's files in a folder of its own, the arguments), the demo's input at
// its moments, and the run checked against the recording to its end.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/demo/demo.h"
#include "platform/demo/demo_replay.h"
#include "platform/headless_host.h"

namespace pc {

// What a replay needs to know of the program.
struct ReplayedProgram {
  int (*entry)(int, char**) = nullptr;
  // The program's own figures of a finished run, as the recording took them.
  std::function<std::vector<std::string>()> figures;
  // The player's files the program keeps (as the recording listed them).
  std::vector<std::string> playerFiles;
};

// Checks that `dataFolder` holds the data files the demo was recorded with. "" when it does, else
// why not, in one line.
std::string check_data_files(const Demo& demo, const std::filesystem::path& dataFolder);

// Fills `folder` for the replay: the demo's data files copied from `dataFolder`, the player's
// files as the recorded run found them. "" when done, else what failed.
std::string prepare_replay_folder(const Demo& demo, const std::filesystem::path& dataFolder,
                                  const std::filesystem::path& folder);

// A folder of its own for a replay, in the system's folder for temporary files, removed with it.
class ReplayFolder {
 public:
  ReplayFolder();
  ~ReplayFolder();
  ReplayFolder(const ReplayFolder&) = delete;
  ReplayFolder& operator=(const ReplayFolder&) = delete;
  // Empty when it could not be made.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The one set-up of a replay, wherever it plays: the demo read from `file` and parsed, its data
// files checked in `dataFolder`, and `folder` filled for it (prepare_replay_folder). "" when it
// is ready, else why not, in one line.
std::string set_up_replay(const std::filesystem::path& file, const std::filesystem::path& dataFolder, Demo& demo,
                          const ReplayFolder& folder);
// The same for a demo given as its text.
std::string set_up_replay_of_text(const std::string& text, const std::filesystem::path& dataFolder, Demo& demo,
                                  const ReplayFolder& folder);
// The virtual PC as the demo was recorded on it: the replay's folder as its working folder, the
// start time and the call cost.
void start_as_recorded(VirtualPc& pc, const Demo& demo, const std::filesystem::path& folder);

class ReplayHost : public HeadlessHost {
 public:
  // The demo must outlive the host. A WAV of the whole replay needs the speaker's whole history.
  explicit ReplayHost(const Demo& demo, SpeakerHistory history = SpeakerHistory::RECENT);

  // Runs `action` at the program's first service call at or after `t`. Unlike a timeline event it
  // does not make an idle poll stop at t, so it leaves the run as it is.
  void at_call_after(Clocks t, std::function<void(ReplayHost&)> action);

  // Plays the demo with the program in `folder` (see prepare_replay_folder) and checks its end.
  // Returns "" when the run was the recorded one to its end, else where it left it.
  std::string play(const ReplayedProgram& program, const std::filesystem::path& folder);
  int status() const { return status_; }
  const DemoReplay& replay() const { return replay_; }

  // ---- the host's side ----
  void idle(VirtualPc& pc, Clocks next) override;
  void wait_until(VirtualPc& pc, Clocks t) override;
  void service_call(VirtualPc& pc) override;
  Clocks next_event() const override;
  void run_events(VirtualPc& pc) override;

 private:
  void publish_next_event() override;
  // Delivers the input whose moment time has reached after the host's own step: the moment an
  // interrupt handler's calls carried time past the end of a step. A recording host takes input
  // there (after moving time on), so its demo holds such moments.
  void deliver_passed();

  const Demo& demo_;
  DemoReplay replay_;
  std::vector<std::pair<Clocks, std::function<void(ReplayHost&)>>> looks_;  // by time
  int status_ = 0;
};

}  // namespace pc
