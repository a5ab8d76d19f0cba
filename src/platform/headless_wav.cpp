// The headless machine's speaker, rendered to a WAV file.
#include "platform/headless.h"
#include "platform/speaker_render.h"

namespace pc {

bool HeadlessMachine::save_speaker_wav(const std::filesystem::path& file, int sampleRate) const {
  return write_wav16(file, render_speaker(speaker_timeline(), 0, now(), sampleRate), sampleRate);
}

}  // namespace pc
