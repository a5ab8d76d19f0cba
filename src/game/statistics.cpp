// The statistics file "karmu.til" (lifetime money in and out) and the money report at exit.
#include "game/statistics.h"

#include <cstdint>
#include <cstring>

#include "game/machine.h"
#include "platform/pc.h"

namespace {

const char* const STATS_FILE = "karmu.til";
// The new content goes into a file of its own first (the "X"s become a name nothing in the folder
// has) and takes the old file's place only once it is wholly written and on the disk, so that a
// full disk, a crash or anything planted under a temporary name never costs the old file.
constexpr char STATS_TEMP_PATTERN[] = "karmXXXX.tmp";

// The new file while it is being written ("" otherwise), so that an update cut short by a close
// request leaves nothing behind.
char tempName[sizeof STATS_TEMP_PATTERN];

struct Totals {
  int32_t in = 0;
  int32_t out = 0;
};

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

void discard_temporary() {
  if (tempName[0] != '\0') pc::remove(tempName);
  tempName[0] = '\0';
}

// Writes the four lines to a new file and puts it in place of the old one. Returns 0 on success,
// -1 when anything failed (the old file is then left as it was).
int16_t replace_file(int32_t totalIn, int32_t totalOut, int16_t totalPercent, int16_t divisor) {
  char name[sizeof STATS_TEMP_PATTERN];
  std::memcpy(name, STATS_TEMP_PATTERN, sizeof name);
  pc::File* f = pc::fopen_unique(name, "wt");
  if (f == nullptr) return -1;
  std::memcpy(tempName, name, sizeof tempName);
  bool ok = pc::fprintf(f, "%ld\n", static_cast<long>(totalIn)) >= 0;
  ok = ok && pc::fprintf(f, "%ld\n", static_cast<long>(totalOut)) >= 0;
  ok = ok && pc::fprintf(f, "%d\n", totalPercent) >= 0;
  ok = ok && pc::fprintf(f, "(dpros=%d)\n", divisor) >= 0;
  ok = ok && pc::fflush(f) == 0;
  if (pc::fclose(f) != 0) ok = false;
  if (ok && pc::rename(tempName, STATS_FILE) == 0) {
    tempName[0] = '\0';
    return 0;
  }
  discard_temporary();
  return -1;
}

void say_unreadable() {
  pc::eprintf("karmu: cannot read the statistics file %s: %s; it is left as it was\n", STATS_FILE,
              pc::file_error_text());
}

// The lifetime totals of the file, with nothing read when there is none. False when the file is
// there but cannot be read, or a read of it fails: it must then not be replaced, or its totals
// would be lost.
bool read_totals(Totals& t) {
  pc::File* f = pc::fopen(STATS_FILE, "rt");
  if (f == nullptr) {
    if (pc::file_error() == pc::FileError::NOT_FOUND) return true;
    say_unreadable();
    return false;
  }
  t.in = read_total(f);
  t.out = read_total(f);
  const bool failed = pc::ferror(f) != 0;
  pc::fclose(f);
  if (!failed) return true;
  // Totals read only in part are no totals: the file keeps what it holds.
  say_unreadable();
  t = Totals{};
  return false;
}

// Reads the totals, adds the run's money and saves them. Returns whether the file was saved.
bool update_file(Totals& t) {
  const MachineState& s = machineState;
  t = Totals{};
  const bool readable = read_totals(t);
  t.in = add_held(t.in, s.moneyIn);
  t.out = add_held(t.out, s.moneyOut);
  if (!readable) return false;
  if (replace_file(t.in, t.out, percent(t.out, t.in), s.holdBackDivisor) == 0) return true;
  pc::eprintf("karmu: cannot write the statistics file %s: %s\n", STATS_FILE, pc::file_error_text());
  return false;
}

void print_report(const Totals& t) {
  const MachineState& s = machineState;
  // Code page 437: 0x94 is o-umlaut, 0x84 a-umlaut.
  pc::printf("Peliin sy\x94tetyt rahat:  %4ld mk     (%6ld mk)\n", static_cast<long>(s.moneyIn),
             static_cast<long>(t.in));
  pc::printf("Pelist\x84 voitetut rahat: %4ld mk     (%6ld mk)\n", static_cast<long>(s.moneyOut),
             static_cast<long>(t.out));
  pc::printf("Palautusprosentti:      %4d %%      (%6d %% )\n", percent(s.moneyOut, s.moneyIn),
             percent(t.out, t.in));
}

}  // namespace

bool write_statistics() {
  Totals t;
  bool saved = false;
  tempName[0] = '\0';
  try {
    saved = update_file(t);
  } catch (const pc::CloseRequest&) {
    // The player closed the window just now. The close comes only once, and until the new file
    // is in place nothing has changed: the update is made again, whole.
    discard_temporary();
    saved = update_file(t);
  }
  try {
    print_report(t);
  } catch (const pc::CloseRequest&) {
    // Only the report is cut short: the file is saved already.
  }
  return saved;
}
