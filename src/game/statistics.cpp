// The statistics file "karmu.til" (lifetime money in and out) and the money report at exit.
#include "game/statistics.h"

#include <cstdint>
#include <cstring>

#include "game/machine.h"
#include "platform/pc.h"

namespace {

const char* const STATS_FILE = "karmu.til";
// The new content goes here first and replaces the old file only once it is wholly written, so
// that a full disk or a crash never leaves a half-written file.
const char* const STATS_TEMP = "karmu.tmp";

// The number text of one line as atol reads it: sign and significant digits, blanks and leading
// zeros dropped. More significant digits than this cannot be a 32-bit value.
constexpr int MAX_DIGITS = 10;

struct NumberText {
  char text[MAX_DIGITS + 2];  // sign, digits, terminator
  int16_t length;
  int16_t digits;        // significant digits seen
  uint8_t state;         // 0 blanks, 1 sign or digits, 2 done
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void take_char(NumberText& n, char c) {
  if (n.state == 0) {
    if (is_blank(c)) return;
    n.state = 1;
    if (c == '+' || c == '-') {
      n.text[n.length++] = c;
      return;
    }
  }
  if (n.state != 1) return;
  if (c < '0' || c > '9') {
    n.state = 2;
    return;
  }
  if (n.digits == 0 && c == '0') return;  // a leading zero adds nothing
  if (n.digits < MAX_DIGITS) n.text[n.length++] = c;
  if (n.digits < INT16_MAX) ++n.digits;
}

// Reads one line whole, however long, and converts the number at its start; a line that holds
// no number gives 0, and so does the end of the file. A value beyond 32 bits is held at the
// nearest 32-bit value.
int32_t read_total(pc::File* f) {
  NumberText n{};
  char chunk[64];
  for (;;) {
    // Bytes that fgets does not store keep this filler, so the last 0 byte is its terminator
    // even when the line itself holds 0 bytes.
    std::memset(chunk, 1, sizeof chunk);
    if (pc::fgets(chunk, sizeof chunk, f) == nullptr) break;
    int stored = static_cast<int>(sizeof chunk) - 1;
    while (stored > 0 && chunk[stored] != '\0') --stored;
    const bool lineEnd = stored > 0 && chunk[stored - 1] == '\n';
    for (int i = 0; i < stored - (lineEnd ? 1 : 0); ++i) take_char(n, chunk[i]);
    if (lineEnd) break;
  }
  n.text[n.length] = '\0';
  const bool negative = n.length > 0 && n.text[0] == '-';
  if (n.digits > MAX_DIGITS) return negative ? INT32_MIN : INT32_MAX;
  const long value = pc::atol(n.text);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t add_held(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(sum);
}

// Payout percentage, truncated toward zero, kept to 16 bits; 0 when nothing went in.
int16_t percent(int32_t out, int32_t in) {
  if (in <= 0) return 0;
  return static_cast<int16_t>(static_cast<int64_t>(out) * 100 / in);
}

// Writes the four lines to the temporary file and puts it in place of the old one. Returns 0 on
// success, -1 when anything failed (the old file is then left as it was).
int16_t replace_file(int32_t totalIn, int32_t totalOut, int16_t totalPercent, int16_t divisor) {
  pc::File* f = pc::fopen(STATS_TEMP, "wt");
  if (f == nullptr) return -1;
  bool ok = pc::fprintf(f, "%ld\n", static_cast<long>(totalIn)) >= 0;
  ok = ok && pc::fprintf(f, "%ld\n", static_cast<long>(totalOut)) >= 0;
  ok = ok && pc::fprintf(f, "%d\n", totalPercent) >= 0;
  ok = ok && pc::fprintf(f, "(dpros=%d)\n", divisor) >= 0;
  ok = ok && pc::fflush(f) == 0;
  if (pc::fclose(f) != 0) ok = false;
  if (ok && pc::rename(STATS_TEMP, STATS_FILE) == 0) return 0;
  pc::remove(STATS_TEMP);
  return -1;
}

}  // namespace

void write_statistics() {
  const MachineState& s = machineState;
  int32_t totalIn = 0;
  int32_t totalOut = 0;
  pc::File* f = pc::fopen(STATS_FILE, "rt");
  if (f != nullptr) {
    totalIn = read_total(f);
    totalOut = read_total(f);
    pc::fclose(f);
  }
  totalIn = add_held(totalIn, s.moneyIn);
  totalOut = add_held(totalOut, s.moneyOut);
  const int16_t totalPercent = percent(totalOut, totalIn);
  const int16_t runPercent = percent(s.moneyOut, s.moneyIn);

  if (replace_file(totalIn, totalOut, totalPercent, s.holdBackDivisor) != 0) {
    pc::eprintf("karmu: cannot write the statistics file %s\n", STATS_FILE);
  }

  // Code page 437: 0x94 is o-umlaut, 0x84 a-umlaut.
  pc::printf("Peliin sy\x94tetyt rahat:  %4ld mk     (%6ld mk)\n", static_cast<long>(s.moneyIn),
             static_cast<long>(totalIn));
  pc::printf("Pelist\x84 voitetut rahat: %4ld mk     (%6ld mk)\n", static_cast<long>(s.moneyOut),
             static_cast<long>(totalOut));
  pc::printf("Palautusprosentti:      %4d %%      (%6d %% )\n", runPercent, totalPercent);
}
