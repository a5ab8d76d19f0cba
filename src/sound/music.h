// Sampled music through the PC speaker, played under the timer interrupt.
#pragma once

#include <cstdint>

#include "platform/pc.h"

constexpr int CHUNK_BUFFERS = 9;
constexpr uint16_t CHUNK_BYTES = 64000;

extern uint8_t* chunkBuffers[CHUNK_BUFFERS];
extern uint16_t chunkCount;  // index of the last buffer obtained
extern uint16_t chunkLength[CHUNK_BUFFERS];
extern uint16_t lastChunk;
extern uint16_t playChunk;
extern uint16_t samplePos;
extern uint8_t subTick;
extern uint8_t currentSample;
extern volatile int16_t tickCount;
extern volatile uint8_t musicStop;
extern uint8_t timerDivisor;
extern uint8_t channel1Count;
extern pc::FarVector savedTimerVector;

// The timer count for a sample byte: ((s - 60) mod 256) * 9 / 10.
uint8_t scale_sample(uint8_t s);
// 0 loaded; 1 cannot seek past the header; 2 cannot open; 3 no buffer to load into
// (chunkBuffers[0] is null; the file is not opened).
int16_t load_samples(const char* name);
void play_samples();
void sample_tick();

void reset_music_state();
