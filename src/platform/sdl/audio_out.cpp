#include "platform/sdl/audio_out.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/pc/speaker.h"
#include "platform/realtime/audio_plan.h"
#include "platform/sdl/quiet_stderr.h"
#include "platform/speaker_render.h"

namespace pc {

namespace {

// While the speaker sounds, sound is rendered at least this often.
constexpr auto FEED_INTERVAL = std::chrono::microseconds(4000);
// After this long with the speaker off, the sound stream is left and started afresh later.
constexpr Clocks QUIET_AFTER = clocks_from_ms(250);
constexpr float SPEAKER_GAIN = 1.0f;

}  // namespace

AudioOut::AudioOut() = default;

AudioOut::~AudioOut() { close(); }

void AudioOut::open(Clocks now) {
  tried_ = true;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  // 5 ms of sound in the card's buffer; a whole number of milliseconds, as drivers that pace
  // themselves by the millisecond (SDL's disk and dummy drivers) need to keep real time.
  want.samples = 240;
  SDL_AudioSpec have{};
  std::string error;
  {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
    } else {
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
      if (device_ == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
      }
    }
  }
  if (device_ == 0) {
    std::fprintf(stderr, "karmu: no sound device (%s); playing silent\n", error.c_str());
    return;
  }
  rate_ = have.freq;
  cardBuffer_ = have.samples;
  restart(now);
  SDL_PauseAudioDevice(device_, 0);
}

void AudioOut::close() {
  if (!device_) return;
  resume();
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  stream_.reset();
}

void AudioOut::pause() {
  if (paused_) return;
  SDL_PauseAudioDevice(device_, 1);
  // Holding the device's lock keeps its thread from running at all until resume.
  SDL_LockAudioDevice(device_);
  paused_ = true;
}

void AudioOut::resume() {
  if (!paused_) return;
  SDL_PauseAudioDevice(device_, 0);
  SDL_UnlockAudioDevice(device_);
  paused_ = false;
}

void AudioOut::catch_up(AudioPlan& plan, size_t queued, bool audible) {
  const size_t piece = samples_.size();
  if (!audible) {
    catchUp_ = 0;  // silence is shortened by the plan itself
    return;
  }
  if (queued > 0 && plan.skip > 0) {
    // The card plays slower than the host's clock: the plan drops what it can of this piece; the
    // rest of the way down to the lead goes from the pieces that follow, so that the sound jumps
    // once, rather than in a little jump every few milliseconds.
    const auto lead = static_cast<size_t>(AUDIO_LEAD_MS * rate_ / 1000.0);
    const size_t over = queued + piece > lead ? queued + piece - lead : 0;
    catchUp_ = over > plan.skip ? over - plan.skip : 0;
    return;
  }
  const size_t more = std::min(catchUp_, piece - std::min(plan.skip, piece));
  plan.skip += more;
  catchUp_ -= more;
}

void AudioOut::restart(Clocks now) {
  fedTo_ = now;
  catchUp_ = 0;
  onset_ = NEVER;
  lastLevel_ = 0;
  streamStale_ = true;
}

bool AudioOut::sounding(const Speaker& speaker, Clocks now) const {
  const auto& timeline = speaker.timeline();
  if (timeline.empty()) return false;
  const SpeakerState& last = timeline.back();
  return last.connected || now - last.time < QUIET_AFTER;
}

void AudioOut::feed(Speaker& speaker, Clocks now, Clocks hostNow) {
  if (now <= fedTo_) return;
  const auto host = HostClock::now();
  if (host - lastFeed_ < FEED_INTERVAL) return;
  lastFeed_ = host;
  if (!device_) {
    fedTo_ = now;
    speaker.forget_before(now);
    return;
  }
  const std::vector<LevelChange> changes = speaker.changes(fedTo_, now);
  const bool unchanged = changes.size() <= 1;
  const bool silent = unchanged && (changes.empty() || changes.front().level == 0);
  const size_t queuedBytes = SDL_GetQueuedAudioSize(device_);
  if (silent && !sounding(speaker, now) && queuedBytes == 0) {
    // A long silence: nothing to render, nothing to play. The stream starts afresh with the
    // next sound.
    pause();
    streamStale_ = true;
    fedTo_ = now;
    speaker.forget_before(now);
    return;
  }
  Clocks pieceStart = fedTo_;
  if (streamStale_ || !stream_) {
    // After a silence the stream begins where the sound does: the silence before it is not queued.
    for (const LevelChange& c : changes) {
      if (c.level != 0) {
        pieceStart = std::max(fedTo_, c.time);
        break;
      }
    }
    stream_ = std::make_unique<SpeakerStream>(rate_, pieceStart);
    streamStale_ = false;
  }
  // The first onset of sound not yet queued, for the latency figure.
  for (const LevelChange& c : changes) {
    stream_->add(c);
    if (lastLevel_ == 0 && c.level != 0 && onset_ == NEVER) onset_ = c.time;
    lastLevel_ = c.level;
  }
  samples_.clear();
  stream_->render_until(now, samples_);
  fedTo_ = now;
  speaker.forget_before(now);
  if (samples_.empty()) return;
  // A piece in which the speaker began to sound counts as sound even while its first samples
  // (the filters' delay) are still quiet: it is queued at once.
  bool audible = onset_ != NEVER;
  for (float& s : samples_) {
    s *= SPEAKER_GAIN;
    if (s > 1e-4f || s < -1e-4f) audible = true;
  }
  AudioPlan plan = plan_audio(queuedBytes / sizeof(float), samples_.size(), audible, rate_,
                              static_cast<size_t>(cardBuffer_));
  catch_up(plan, queuedBytes / sizeof(float), audible);
  if (plan.skip >= samples_.size() && plan.leadSilence == 0) return;  // nothing to queue: stay paused
  resume();
  if (plan.leadSilence) {
    const std::vector<float> lead(plan.leadSilence, 0.0f);
    SDL_QueueAudio(device_, lead.data(), static_cast<uint32_t>(lead.size() * sizeof(float)));
  }
  if (plan.skip < samples_.size()) {
    SDL_QueueAudio(device_, samples_.data() + plan.skip,
                   static_cast<uint32_t>((samples_.size() - plan.skip) * sizeof(float)));
  }
  if (onset_ != NEVER) {
    // An onset in an earlier piece (whose samples were all but silent) counts from this one's start.
    const Clocks onsetAt = std::max(onset_, pieceStart);
    const double index = static_cast<double>(onsetAt - pieceStart) * rate_ / PIT_HZ;
    const double ahead = static_cast<double>(queuedBytes / sizeof(float) + plan.leadSilence) + index -
                         static_cast<double>(plan.skip) + cardBuffer_;
    const double ms = ms_from_clocks(hostNow > onset_ ? hostNow - onset_ : 0) + std::max(ahead, 0.0) * 1000.0 / rate_;
    worstLatencyMs_ = std::max(worstLatencyMs_, ms);
    onset_ = NEVER;
  }
}

}  // namespace pc
