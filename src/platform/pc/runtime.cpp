/*
 * Computes DOS time from counted ticks and produces repeatable random numbers unless a source
 * replaces them.
 */
#include "platform/pc/runtime.h"

#include "platform/pc_numbers.h"

namespace pc {

void Runtime::reset() {
  biosTicks_ = 0;
  randState_ = 1;
  output_.clear();
  errors_.clear();
}

int32_t Runtime::dos_time() const {
  // The product is 64-bit so large tick counts cannot overflow; 1000 ticks add 54 whole seconds.
  return static_cast<int32_t>(startTime_ + static_cast<int64_t>(biosTicks_) * 65536 / PIT_HZ);
}

int Runtime::rand() {
  if (randSource_) return randSource_() & 0x7FFF;
  randState_ = randState_ * 1103515245u + 12345u;
  return static_cast<int>((randState_ >> 16) & 0x7FFF);
}

void Runtime::srand(unsigned seed) {
  if (randSource_) return;
  randState_ = seed;
}

}  // namespace pc
