// Sampled music through the PC speaker.
//
// Timer channel 0 is sped up to 1193182 / 66 interrupts a second. On every interrupt the handler
// writes the current sample value as a fresh mode-0 count to channel 2, whose output drives the
// speaker: the count is the width of a low pulse within the 66-clock period, so the speaker's
// average excursion follows the waveform. Each sample is held for three interrupts, which gives
// about 6026 samples a second.
#include "sound/music.h"

#include "gfx/palette.h"

uint8_t* chunkBuffers[CHUNK_BUFFERS];
uint16_t chunkCount;
uint16_t chunkLength[CHUNK_BUFFERS];
uint16_t lastChunk;
uint16_t playChunk;
uint16_t samplePos;
uint8_t subTick;
uint8_t currentSample;
volatile int16_t tickCount;
volatile uint8_t musicStop;
uint8_t timerDivisor;
uint8_t channel1Count;
pc::FarVector savedTimerVector;

namespace {

constexpr long SAMPLE_HEADER_BYTES = 128;
constexpr uint8_t SAMPLE_DIVISOR = 66;
constexpr int16_t FLOW_INTERRUPTS = 500;  // a colour step once tickCount has passed this

}  // namespace

uint8_t scale_sample(uint8_t s) {
  const uint8_t shifted = static_cast<uint8_t>(s - 60);  // wraps in 8 bits
  const uint16_t product = static_cast<uint16_t>(shifted * 9);
  return static_cast<uint8_t>(product / 10);
}

int16_t load_samples(const char* name) {
  // Without even one buffer there is nowhere to put the music.
  if (chunkBuffers[0] == nullptr) return 3;

  pc::File* f = pc::fopen(name, "rb");
  if (f == nullptr) return 2;
  if (pc::fseek(f, SAMPLE_HEADER_BYTES, pc::SEEK_FROM_START) != 0) {
    pc::fclose(f);
    return 1;
  }

  // Fill the buffers 0..chunkCount in turn, stopping after the first one that is not full.
  // The table has room for CHUNK_BUFFERS, and a missing buffer ends the run of buffers.
  uint16_t last = 0;
  for (uint16_t i = 0; i <= chunkCount && i < CHUNK_BUFFERS && chunkBuffers[i] != nullptr; ++i) {
    const size_t got = pc::fread(chunkBuffers[i], 1, CHUNK_BYTES, f);
    chunkLength[i] = static_cast<uint16_t>(got);
    last = i;
    if (got < CHUNK_BYTES) break;
  }
  lastChunk = last;

  pc::fclose(f);
  return 0;
}

// Timer, speaker, interrupt mask and vector as they were before the music.
static void restore_player_hardware(uint8_t speakerOff) {
  pc::disable();

  pc::outportb(pc::PORT_SPEAKER_GATE, speakerOff);

  // Channel 1 back to mode 2 with its usual count of 18.
  pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(1, pc::PIT_LOW_BYTE, pc::PIT_RATE));
  pc::outportb(pc::PORT_PIT_CHANNEL1, 18);

  // Channel 2 back to the square wave of the speaker's tones.
  pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(2, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE));
  pc::outportb(pc::PORT_PIT_CHANNEL2, 0);
  pc::outportb(pc::PORT_PIT_CHANNEL2, 0);

  // Channel 0 divides by 65536 again: the standard tick of about 18.2 Hz.
  pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(0, pc::PIT_HIGH_BYTE, pc::PIT_RATE));
  pc::outportb(pc::PORT_PIT_CHANNEL0, 0);
  pc::outportb(pc::PORT_PIT_CHANNEL0, 0);

  pc::outportb(pc::PORT_PIC_MASK, 0);
  pc::setvect(pc::VECTOR_TIMER, savedTimerVector);
  pc::enable();
}

void play_samples() {
  pc::disable();
  savedTimerVector = pc::getvect(pc::VECTOR_TIMER);

  // Channel 0, low then high byte, mode 3: the fast sample clock.
  timerDivisor = SAMPLE_DIVISOR;
  pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(0, pc::PIT_LOW_THEN_HIGH, pc::PIT_SQUARE_WAVE));
  pc::outportb(pc::PORT_PIT_CHANNEL0, timerDivisor);
  pc::outportb(pc::PORT_PIT_CHANNEL0, 0);

  // Only the timer may interrupt; the keyboard is read straight from its port.
  pc::outportb(pc::PORT_PIC_MASK, pc::pic_mask_all_but(pc::IRQ_TIMER));

  // Channel 2, low byte only, mode 0: each count written is one low pulse of the speaker.
  pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(2, pc::PIT_LOW_BYTE, pc::PIT_ONE_SHOT));

  pc::setvect(pc::VECTOR_TIMER, pc::FarVector{sample_tick, nullptr});

  musicStop = 0;
  samplePos = 0;
  channel1Count = timerDivisor / 2;
  subTick = 0;

  // Channel 2 gate and speaker on.
  const uint8_t speakerOff = static_cast<uint8_t>(pc::inportb(pc::PORT_SPEAKER_GATE) & ~pc::SPEAKER_ON);
  pc::outportb(pc::PORT_SPEAKER_GATE, static_cast<uint8_t>(speakerOff | pc::SPEAKER_ON));

  // Channel 1, low byte only, mode 0.
  pc::outportb(pc::PORT_PIT_MODE, pc::pit_command(1, pc::PIT_LOW_BYTE, pc::PIT_ONE_SHOT));

  pc::enable();

  // The picture's colours flow while the music plays. When the player closes the window the
  // hardware is still set back before the program goes on ending.
  try {
    while (musicStop == 0) {
      if (tickCount > FLOW_INTERRUPTS) {
        cycle_colors(FLOW_FIRST, FLOW_LAST);
        tickCount = 0;
      }
      pc::idle();
    }
  } catch (const pc::CloseRequest&) {
    restore_player_hardware(speakerOff);
    throw;
  }
  restore_player_hardware(speakerOff);
}

// The timer interrupt while the music plays. The previous handler is not chained to, so the BIOS
// tick count stands still for the length of the music.
void sample_tick() {
  if (playChunk < CHUNK_BUFFERS && samplePos < chunkLength[playChunk]) {
    pc::outportb(pc::PORT_PIT_CHANNEL2, currentSample);
    if (++subTick == 3) {
      subTick = 0;
      currentSample = scale_sample(chunkBuffers[playChunk][samplePos]);
      ++samplePos;
    }
  } else {
    // This buffer is used up; go on with the next, or end after the last.
    ++playChunk;
    samplePos = 0;
    if (playChunk > lastChunk) {
      --playChunk;
      musicStop = 1;
    }
  }

  tickCount = static_cast<int16_t>(tickCount + 1);

  if (pc::inportb(pc::PORT_KEYBOARD_DATA) == pc::SC_ESC) musicStop = 1;

  pc::outportb(pc::PORT_PIT_CHANNEL1, channel1Count);
  pc::outportb(pc::PORT_PIC_COMMAND, pc::PIC_END_OF_INTERRUPT);
}

void reset_music_state() {
  for (int i = 0; i < CHUNK_BUFFERS; ++i) {
    chunkBuffers[i] = nullptr;
    chunkLength[i] = 0;
  }
  chunkCount = 0;
  lastChunk = 0;
  playChunk = 0;
  samplePos = 0;
  subTick = 0;
  currentSample = 0;
  tickCount = 0;
  musicStop = 0;
  timerDivisor = 0;
  channel1Count = 0;
  savedTimerVector = pc::FarVector{};
}
