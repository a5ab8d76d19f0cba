// A replay filmed: the screen at every frame's moment and the speaker's sound over the same
// time, rendered as the window plays it, written to a video file as the replay runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/demo/replay_host.h"
#include "platform/speaker_render.h"
#include "video/video_writer.h"

namespace pc {

struct FilmRequest {
  std::filesystem::path file;
  Clocks from = 0, to = NEVER;  // the part of the run filmed; NEVER: to its end
  VideoFormat format;
  bool progress = false;  // a progress line on standard error
  Clocks expectedEnd = NEVER;  // for the progress line: the moment the run should end
};

class ReplayFilm {
 public:
  // The host must keep the speaker's whole history (SpeakerHistory::WHOLE_RUN) and outlive this.
  ReplayFilm(ReplayHost& host, const FilmRequest& request);

  // Opens the file and asks the host for the first frame; "" when ready, else one line.
  std::string start();
  // After the run ended at `end`: the frames and the sound to the end of the part filmed, and the
  // file completed. "" when done, else the first failure, in one line.
  std::string finish(Clocks end);

 private:
  Clocks frame_time(int64_t n) const;
  // At the first service call at or after the next frame's moment: the frames due, then a look
  // asked for the one after.
  void look(ReplayHost& m);
  // Frames due by `now` (the screen as it is), with the sound up to each.
  void film_until(Clocks now, Clocks limit);
  void sound_until(Clocks t);
  void show_progress(Clocks t);

  ReplayHost& host_;
  FilmRequest request_;
  VideoWriter writer_;
  SpeakerStream sound_;
  Clocks soundAt_;
  std::vector<float> samples_;
  std::vector<uint32_t> screen_;
  int64_t next_ = 0;  // the next frame
  std::string error_;
  int shownTenths_ = -1;
};

}  // namespace pc
