#include "video/replay_film.h"

#include <algorithm>
#include <cstdio>

#include "platform/pc/vga.h"

namespace pc {

ReplayFilm::ReplayFilm(ReplayHost& host, const FilmRequest& request)
    : host_(host), request_(request), sound_(request.format.sampleRate, request.from),
      soundAt_(request.from), screen_(static_cast<size_t>(SCREEN_W) * SCREEN_H) {}

Clocks ReplayFilm::frame_time(int64_t n) const {
  const uint64_t fps = static_cast<uint64_t>(request_.format.framesPerSecond);
  return request_.from + (static_cast<uint64_t>(n) * PIT_HZ + fps / 2) / fps;
}

std::string ReplayFilm::start() {
  error_ = writer_.open(request_.file, request_.format);
  if (!error_.empty()) return error_;
  if (request_.from < request_.to) host_.at_call_after(frame_time(0), [this](ReplayHost& m) { look(m); });
  return "";
}

void ReplayFilm::look(ReplayHost& m) {
  film_until(m.pc().now(), request_.to);
  if (error_.empty() && frame_time(next_) < request_.to) {
    m.at_call_after(frame_time(next_), [this](ReplayHost& again) { look(again); });
  }
}

// Every frame whose moment is at or before `now` (and before `limit`) shows the screen as it is
// now: nothing reaches the screen between two service calls that a look could see.
void ReplayFilm::film_until(Clocks now, Clocks limit) {
  const Vga& vga = host_.pc().vga();
  bool converted = false;
  while (error_.empty() && frame_time(next_) <= now && frame_time(next_) < limit) {
    if (!converted) {
      const std::vector<uint8_t> rgb = vga.screen_rgb();
      for (size_t i = 0; i < screen_.size(); ++i) {
        screen_[i] = 0xFF000000u | uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
      }
      converted = true;
    }
    // The sound up to the frame's end, so that sound and picture reach the file together.
    sound_until(std::min(frame_time(next_ + 1), now));
    if (error_.empty()) error_ = writer_.add_frame(screen_.data());
    ++next_;
    show_progress(frame_time(next_));
  }
}

void ReplayFilm::sound_until(Clocks t) {
  if (t <= soundAt_ || !error_.empty()) return;
  for (const LevelChange& c : host_.pc().speaker().changes(soundAt_, t)) sound_.add(c);
  samples_.clear();
  sound_.render_until(t, samples_);
  soundAt_ = t;
  error_ = writer_.add_sound(samples_.data(), samples_.size());
}

void ReplayFilm::show_progress(Clocks t) {
  if (!request_.progress) return;
  const int tenths = static_cast<int>(ms_from_clocks(t - request_.from) / 100.0);
  if (tenths / 5 == shownTenths_ / 5) return;
  shownTenths_ = tenths;
  const Clocks end = std::min(request_.to, request_.expectedEnd);
  if (end != NEVER && end > request_.from) {
    std::fprintf(stderr, "\rkarmu_replay: %s: %.1f of %.1f s ", request_.file.string().c_str(), tenths / 10.0,
                 ms_from_clocks(end - request_.from) / 1000.0);
  } else {
    std::fprintf(stderr, "\rkarmu_replay: %s: %.1f s ", request_.file.string().c_str(), tenths / 10.0);
  }
}

std::string ReplayFilm::finish(Clocks end) {
  const Clocks last = std::min(end, request_.to);
  // Moments after the program's last service call: the screen as the run left it.
  if (error_.empty() && request_.from < last) {
    film_until(last > 0 ? last - 1 : 0, last);
    sound_until(last);
  }
  if (request_.progress && shownTenths_ >= 0) std::fputc('\n', stderr);
  if (error_.empty() && writer_.frames() == 0) error_ = request_.file.string() + ": no frames between --from and --to";
  if (error_.empty()) error_ = writer_.finish();
  return error_;
}

}  // namespace pc
