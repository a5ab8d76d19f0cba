/*
 * Replays a finished run once and films the requested parts during that single pass. The films are
 * started on the host before it plays and finished after it, with the host's time at the end. A
 * part that fails to start or finish is reported and the others go on; trouble with the scratch
 * folder or the replay ends the whole job.
 */
#include "platform/sdl/window_capture.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "video/replay_film.h"

namespace pc {

bool film_captured_parts(const CaptureSource& source, const std::vector<WindowHost::CapturedPart>& parts,
                         const std::filesystem::path& folder) {
  if (parts.empty()) return true;
  // Returns false so that one statement can both report a reason and record or return the failure.
  auto fail = [](const std::string& why) {
    std::fprintf(stderr, "karmu: cannot make the video: %s\n", why.c_str());
    return false;
  };
  ReplayFolder scratch;
  if (scratch.path().empty()) return fail("no folder for the replay");
  const std::string prepared = prepare_replay_folder(*source.demo, source.dataFolder, scratch.path());
  if (!prepared.empty()) return fail(prepared);

  ReplayHost host(*source.demo, SpeakerHistory::WHOLE_RUN);
  host.pc().files().set_language_folder(source.languageFolder);
  // Declared after the host, so the films built on it are destroyed first.
  std::vector<std::unique_ptr<ReplayFilm>> films;
  std::vector<std::filesystem::path> files;
  bool ok = true;
  for (const WindowHost::CapturedPart& part : parts) {
    if (part.to <= part.from) continue;  // pressed twice within one moment: nothing to film
    FilmRequest request;
    request.file = unused_file_name(folder, part.name, ".webm");
    // Two parts begun in the same second are told apart before either file exists.
    for (int n = 2; std::find(files.begin(), files.end(), request.file) != files.end(); ++n) {
      // With "clip" already taken by an earlier part, the next tries "clip-2", then "clip-3".
      request.file = unused_file_name(folder, part.name + "-" + std::to_string(n), ".webm");
    }
    request.from = part.from;
    request.to = part.to;
    auto film = std::make_unique<ReplayFilm>(host, request);
    const std::string opened = film->start();
    if (!opened.empty()) {
      ok = fail(opened);
      continue;
    }
    films.push_back(std::move(film));
    // Grows in step with films, so one index serves both below.
    files.push_back(request.file);
  }
  // Still true when every part was merely empty, false when one failed to start.
  if (films.empty()) return ok;
  const std::string failure = host.play(source.program, scratch.path());
  // A replay that left the run as played would film another game: its videos are not kept.
  if (!failure.empty()) return fail("the replay of the game went otherwise (" + failure + ")");
  for (size_t i = 0; i < films.size(); ++i) {
    const std::string filmed = films[i]->finish(host.now());
    if (!filmed.empty()) {
      ok = fail(filmed);
      continue;
    }
    std::fprintf(stderr, "karmu: video saved as %s\n", files[i].string().c_str());
  }
  return ok;
}

}  // namespace pc
