// Speaker effects and clock-tick waits. Everything here blocks while it sounds or waits, and
// every effect leaves the speaker off.
#include "sound/effects.h"

#include "platform/pc.h"

void beep(uint16_t hz, uint16_t ms) {
  pc::sound(hz);
  pc::delay(ms);
  pc::nosound();
}

// A click of 1000 Hz, then one random tone for every 6 units of length, each 0 or 1 ms long and
// from 200 Hz up to a ceiling that rises by 12 Hz per tone. The pitch is drawn before the length.
void rattle(int16_t n) {
  pc::sound(1000);
  pc::delay(4);
  // k is wider than n so that the step past the largest n cannot wrap round.
  for (int32_t k = 0; k < n; k += 6) {
    const int32_t pitch = 200 + pc::rand() % (338 + 2 * k);  // at most 200 + 32767
    pc::sound(static_cast<uint16_t>(pitch));
    pc::delay(static_cast<uint16_t>(pc::rand() % 2));
  }
  pc::nosound();
}

// Waits until the tick clock enters its next period of n ticks. The periods count from the start
// of the program, so the wait ends on a multiple of n, not n ticks after the call.
void wait_ticks(int32_t n) {
  if (n < 1) return;  // no period to wait for (a zero or negative one would never end)
  const int32_t mark = pc::clock() / n;
  while (pc::clock() / n <= mark) {
  }
}
