#include "platform/sdl/audio_out.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/pc/speaker.h"
#include "platform/realtime/audio_plan.h"
#include "platform/sdl/quiet_stderr.h"

namespace pc {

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
  feed_.restart(feed_.rendered_to(), 0);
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

size_t AudioOut::drop_to(size_t piece) const {
  // A piece longer than the usual feed's is followed by as long a sleep: the queue keeps that
  // much more, so that it lasts until the next feed.
  const auto lead = static_cast<size_t>(AUDIO_LEAD_MS * rate_ / 1000.0);
  const double feedSeconds = std::chrono::duration<double>(SpeakerFeed::FEED_INTERVAL).count();
  const auto usual = static_cast<size_t>(static_cast<double>(rate_) * feedSeconds);
  return lead + (piece > usual ? piece - usual : 0);
}

void AudioOut::catch_up(AudioPlan& plan, size_t piece, size_t queued, bool audible) {
  if (!audible) {
    catchUp_ = 0;  // silence is shortened by the plan itself
    return;
  }
  if (queued > 0 && plan.skip > 0) {
    // The card plays slower than the host's clock: the plan drops what it can of this piece; the
    // rest of the way down to the lead goes from the pieces that follow, so that the sound jumps
    // once, rather than in a little jump every few milliseconds.
    const size_t keep = drop_to(piece);
    const size_t over = queued + piece > keep ? queued + piece - keep : 0;
    catchUp_ = over > plan.skip ? over - plan.skip : 0;
    return;
  }
  const size_t more = std::min(catchUp_, piece - std::min(plan.skip, piece));
  plan.skip += more;
  catchUp_ -= more;
}

void AudioOut::restart(Clocks now) {
  feed_.restart(now, device_ ? rate_ : 0);
  catchUp_ = 0;
  onset_ = NEVER;
}

void AudioOut::feed(Speaker& speaker, Clocks now, Clocks hostNow) {
  if (now <= feed_.rendered_to()) return;
  const auto host = HostClock::now();
  if (host - lastFeed_ < SpeakerFeed::FEED_INTERVAL) return;
  lastFeed_ = host;
  if (!device_) {
    feed_.render(speaker, now, true);  // without a device the speaker is only kept from growing
    return;
  }
  const size_t queued = SDL_GetQueuedAudioSize(device_) / sizeof(float);
  const SpeakerFeed::Piece* piece = feed_.render(speaker, now, queued == 0);
  if (!piece) {
    // A long silence: nothing to render, nothing to play.
    if (feed_.resting()) pause();
    queuedGain_ = gain_;
    return;
  }
  // The first onset of sound not yet queued, for the latency figure. A piece in which the speaker
  // began to sound counts as sound even while its first samples (the filters' delay) are still
  // quiet: it is queued at once.
  if (onset_ == NEVER) onset_ = piece->onset;
  const bool audible = onset_ != NEVER || piece->audible;
  AudioPlan plan = plan_audio(queued, piece->samples.size(), audible, rate_, static_cast<size_t>(cardBuffer_),
                              drop_to(piece->samples.size()));
  catch_up(plan, piece->samples.size(), queued, audible);
  if (plan.skip >= piece->samples.size() && plan.leadSilence == 0) return;  // nothing to queue: stay paused
  resume();
  queue(*piece, plan, queued, hostNow);
}

void AudioOut::queue(const SpeakerFeed::Piece& piece, const AudioPlan& plan, size_t queued, Clocks hostNow) {
  if (plan.leadSilence) {
    const std::vector<float> lead(plan.leadSilence, 0.0f);
    SDL_QueueAudio(device_, lead.data(), static_cast<uint32_t>(lead.size() * sizeof(float)));
  }
  const std::vector<float>& samples = piece.samples;
  if (plan.skip < samples.size()) {
    const float* played = samples.data() + plan.skip;
    const size_t n = samples.size() - plan.skip;
    // A change in silence, or while the card has nothing left to play, is made at once: nothing
    // sounds that it could cut into.
    if (!piece.audible || queued == 0) queuedGain_ = gain_;
    if (gain_ != 1.0f || queuedGain_ != 1.0f) {
      // The volume scales what was rendered; from the last volume to the new one across the piece.
      scaled_.resize(n);
      for (size_t i = 0; i < n; ++i) {
        const float g = queuedGain_ + (gain_ - queuedGain_) * static_cast<float>(i + 1) / static_cast<float>(n);
        scaled_[i] = played[i] * g;
      }
      queuedGain_ = gain_;
      played = scaled_.data();
    }
    SDL_QueueAudio(device_, played, static_cast<uint32_t>(n * sizeof(float)));
  }
  if (onset_ != NEVER) {
    // An onset in an earlier piece (whose samples were all but silent) counts from this one's start.
    const double index = piece.index_of(std::max(onset_, piece.start), rate_);
    const double ahead = static_cast<double>(queued + plan.leadSilence) + index - static_cast<double>(plan.skip) + cardBuffer_;
    worstLatencyMs_ = std::max(worstLatencyMs_, sound_latency_ms(onset_, hostNow, ahead, rate_));
    onset_ = NEVER;
  }
}

}  // namespace pc
