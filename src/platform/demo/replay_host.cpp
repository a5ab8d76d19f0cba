/*
 * Sets up a recorded demo and plays it again. The set-up parses the demo, compares the data files
 * with the recorded prints and then fills the replay's folder, so a mismatch ends it before
 * anything is copied; a step that fails hands its reason back as text. The host then runs the
 * program and, in its idle, wait, service call and event steps, delivers recorded input that has
 * come due and publishes the next moment to stop at. At the end the exit status, the figures and
 * the player's files go to the replay's check.
 */
#include "platform/demo/replay_host.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/pc/host_files.h"

namespace pc {

namespace {

// The run may last this much longer than recorded before the replay gives up on it (the player's
// message names it).
constexpr Clocks OVERTIME = static_cast<Clocks>(60) * PIT_HZ;

// Copies the file `from` to `to` (emptied, or made): "" or the host's words for what failed. Not
// std::filesystem::copy_file, which the page's library builds on file streams (much code there).
std::string copy_data_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  HostFailure why;
  const int in = open_for_reading(from, why);
  // The target is opened after the source, so an unreadable source does not empty an existing
  // target.
  const int out = in < 0 ? -1 : open_for_writing(to, why);
  bool ok = out >= 0 && copy_bytes(in, out, why);
  if (in >= 0) ::close(in);
  // close runs whatever `ok` says, and can itself report a write that failed late. The last test
  // keeps the first failure in `why` from being overwritten.
  if (out >= 0 && ::close(out) != 0 && ok) {
    why = failure_from_errno(errno);
    ok = false;
  }
  if (ok) return "";
  return why.hostError != 0 ? std::generic_category().message(why.hostError) : why.text;
}

}  // namespace

std::string check_data_files(const Demo& demo, const std::filesystem::path& dataFolder) {
  std::vector<std::string> names;
  for (const DataPrint& p : demo.data) names.push_back(p.name);
  // The loop pairs these prints with the demo's by index, so they must stay in the order of
  // `names`.
  const std::vector<DataPrint> here = data_prints(dataFolder, names);
  for (size_t i = 0; i < here.size(); ++i) {
    const DataPrint& want = demo.data[i];
    // A file absent both then and now matches too. Past this line something differs, and the tests
    // below sort it out: missing here, missing in the recording, or present in both with other
    // content.
    if (here[i].present == want.present && here[i].size == want.size && here[i].print == want.print) continue;
    if (!here[i].present) return "the game file " + want.name + " is not in " + dataFolder.string();
    if (!want.present) return "recorded without the game file " + want.name + ", which " + dataFolder.string() + " holds";
    return "recorded with other game files (" + want.name + " in " + dataFolder.string() + " differs)";
  }
  return "";
}

std::string prepare_replay_folder(const Demo& demo, const std::filesystem::path& dataFolder,
                                  const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (const DataPrint& p : demo.data) {
    if (!p.present) continue;
    const std::string failed = copy_data_file(dataFolder / p.name, folder / p.name);
    if (!failed.empty()) return "cannot copy " + p.name + " into " + folder.string() + " (" + failed + ")";
  }
  for (const PlayerFile& f : demo.files) {
    // Removed even when the recorded run had no such file: one left in the folder would be seen by
    // the program and change the run.
    fs::remove(folder / f.name, ec);
    if (!f.present) continue;
    std::FILE* out = std::fopen((folder / f.name).c_str(), "wb");
    const bool written = out && std::fwrite(f.content.data(), 1, f.content.size(), out) == f.content.size();
    // Closed after a short write too, and the result counts: buffered bytes may fail to reach the
    // disk only here.
    const bool closed = out && std::fclose(out) == 0;
    if (!written || !closed) return "cannot write " + f.name + " into " + folder.string();
  }
  return "";
}

ReplayFolder::ReplayFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "karmu_replay_XXXXXX").string();
  // mkdtemp writes the name it chose over the X's in the string's own buffer. When it fails path_
  // stays empty, which set_up_replay_of_text reports.
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

ReplayFolder::~ReplayFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string set_up_replay(const std::filesystem::path& file, const std::filesystem::path& dataFolder, Demo& demo,
                          const ReplayFolder& folder) {
  std::string text;
  if (!read_whole(file, text)) return "cannot be read";
  return set_up_replay_of_text(text, dataFolder, demo, folder);
}

std::string set_up_replay_of_text(const std::string& text, const std::filesystem::path& dataFolder, Demo& demo,
                                  const ReplayFolder& folder) {
  std::string why = parse_demo(text, program_version(), demo);
  if (why.empty()) why = check_data_files(demo, dataFolder);
  if (!why.empty()) return why;
  std::error_code ec;
  if (folder.path().empty()) return "no folder for the replay in " + std::filesystem::temp_directory_path(ec).string();
  return prepare_replay_folder(demo, dataFolder, folder.path());
}

void start_as_recorded(VirtualPc& pc, const Demo& demo, const std::filesystem::path& folder) {
  pc.files().set_working_folder(folder);
  pc.runtime().set_start_time(demo.startTime);
  pc.scheduler().set_call_cost(demo.callCost);
}

ReplayHost::ReplayHost(const Demo& demo, SpeakerHistory history)
    : HeadlessHost(history), demo_(demo), replay_(pc(), demo) {
  // Compared by subtraction so that the sum cannot run past NEVER: a demo ending too close to it
  // gets no nearer limit than NEVER itself.
  set_time_limit(demo.end.time < NEVER - OVERTIME ? demo.end.time + OVERTIME : NEVER);
  publish_next_event();
}

void ReplayHost::at_call_after(Clocks t, std::function<void(ReplayHost&)> action) {
  // upper_bound places a look behind those of the same moment, so equal moments run in the order
  // they were added.
  const auto later = std::upper_bound(looks_.begin(), looks_.end(), t,
                                      [](Clocks v, const auto& look) { return v < look.first; });
  looks_.insert(later, {t, std::move(action)});
  set_sees_every_call(true);  // the looks run in service calls
}

std::string ReplayHost::play(const ReplayedProgram& program, const std::filesystem::path& folder) {
  start_as_recorded(pc(), demo_, folder);
  status_ = run_program(program.entry, demo_.args);
  const std::vector<std::string> figures = program.figures ? program.figures() : std::vector<std::string>{};
  return replay_.check_end(status_, figures, player_files(folder, program.playerFiles));
}

void ReplayHost::idle(VirtualPc& pc, Clocks next) {
  // Idling ends early at the replay's limit, but not before the present. At time 100 with `next`
  // 500, a limit of 300 gives 300, and a limit of 80 gives 100.
  HeadlessHost::idle(pc, std::max(pc.now(), std::min(next, replay_.idle_limit())));
  deliver_passed();
}

void ReplayHost::wait_until(VirtualPc& pc, Clocks t) {
  HeadlessHost::wait_until(pc, t);
  deliver_passed();
}

void ReplayHost::deliver_passed() {
  if (!replay_.due()) return;
  replay_.run_due_events();
  publish_next_event();
}

void ReplayHost::service_call(VirtualPc& pc) {
  while (!looks_.empty() && looks_.front().first <= pc.now()) {
    auto action = std::move(looks_.front().second);
    // Taken out before it runs, because the action may call at_call_after and so shift or
    // reallocate the list. A look it adds for a moment already reached runs in this same loop.
    looks_.erase(looks_.begin());
    action(*this);
  }
  if (looks_.empty()) set_sees_every_call(false);
  deliver_passed();
}

Clocks ReplayHost::next_event() const { return std::min(timeline_next(), replay_.next_event()); }

// The host's own timeline goes first, then the recorded input. Publishing comes last, as both may
// have moved their next moment.
void ReplayHost::run_events(VirtualPc& pc) {
  HeadlessHost::run_events(pc);
  replay_.run_due_events();
  publish_next_event();
}

// The next input counts whatever step it must come in: the virtual PC asks next_event() once it
// is due.
void ReplayHost::publish_next_event() { set_next_event(std::min(timeline_next(), replay_.next_input_time())); }

}  // namespace pc
