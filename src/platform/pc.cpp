// The services of pc.h on the current virtual PC: each passes the guard, is traced where tests
// look at it, and acts on its device.
#include "platform/pc.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <vector>

#include "platform/virtual_pc.h"

namespace pc {

Regs regsIn;
Regs regsOut;

namespace {

using Call = VirtualPc::Call;

// Formats into a string as printf does.
std::vector<char> format_text(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::vector<char> text(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

// Out of the way of the calls that make it: while nothing is traced (almost always), a call such
// as a DAC write keeps no entry on its stack.
[[gnu::noinline, gnu::cold]] void add_trace(VirtualPc& p, TraceEntry::Kind kind, uint16_t a, uint16_t b) {
  p.trace().add({kind, p.now(), a, b});
}

void trace(VirtualPc& p, TraceEntry::Kind kind, uint16_t a, uint16_t b) {
  if (p.trace().enabled()) add_trace(p, kind, a, b);
}

void interrupt(uint8_t intNo, const Regs* in, Regs* out, const void* esdx) {
  const Regs request = *in;
  VirtualPc& p = VirtualPc::enter(intNo == INT_MOUSE && request.ax == MOUSE_STATUS ? Call::POLL_MOUSE : Call::OTHER);
  if (p.trace().enabled()) {
    p.trace().add({TraceEntry::INT_CALL, p.now(), intNo, request.ax, request.bx, request.cx, request.dx});
  }
  p.software_interrupt(intNo, request, *out, esdx);
}

}  // namespace

void int86(uint8_t intNo, const Regs* in, Regs* out) { interrupt(intNo, in, out, nullptr); }
void int86x(uint8_t intNo, const Regs* in, Regs* out, const void* esdx) { interrupt(intNo, in, out, esdx); }

void outportb(uint16_t port, uint8_t value) {
  VirtualPc& p = VirtualPc::enter();
  trace(p, TraceEntry::PORT_OUT, port, value);
  p.port_out(port, value);
}

uint8_t inportb(uint16_t port) {
  VirtualPc& p = VirtualPc::enter(port == PORT_KEYBOARD_DATA ? Call::POLL_PORT60 : Call::OTHER);
  const uint8_t value = p.port_in(port);
  trace(p, TraceEntry::PORT_IN, port, value);
  return value;
}

FarVector getvect(uint8_t n) {
  VirtualPc& p = VirtualPc::enter();
  trace(p, TraceEntry::GET_VECTOR, n, 0);
  return p.pic().vector(n);
}

void setvect(uint8_t n, FarVector v) {
  VirtualPc& p = VirtualPc::enter();
  trace(p, TraceEntry::SET_VECTOR, n, 0);
  p.pic().set_vector(n, v);
}

void disable() {
  VirtualPc& p = VirtualPc::enter();
  trace(p, TraceEntry::DISABLE, 0, 0);
  p.pic().disable();
  p.scheduler().end_quiet_time();
}

void enable() {
  VirtualPc& p = VirtualPc::enter();
  trace(p, TraceEntry::ENABLE, 0, 0);
  p.pic().enable();
  p.scheduler().end_quiet_time();
}

uint8_t* video_memory() { return VirtualPc::current().vga().memory(); }

uint8_t* video_rows(int16_t firstRow, int16_t rowCount) {
  return VirtualPc::current().vga().rows_to_write(firstRow, rowCount);
}

int32_t clock() { return static_cast<int32_t>(VirtualPc::enter(Call::POLL_CLOCK).runtime().bios_ticks()); }

void delay(uint16_t ms) {
  VirtualPc& p = VirtualPc::enter();
  trace(p, TraceEntry::DELAY, ms, 0);
  p.wait(ms);
}

int32_t time() { return VirtualPc::enter(Call::POLL_CLOCK).runtime().dos_time(); }

void idle() { VirtualPc::enter(Call::POLL_IDLE); }

// As the DOS runtime does it: channel 2 in mode 3 at 1193182 / hz, then the gate and speaker on.
void sound(uint16_t hz) {
  const uint32_t count = hz > 18 ? PIT_HZ / hz : 0;
  outportb(PORT_PIT_MODE, pit_command(2, PIT_LOW_THEN_HIGH, PIT_SQUARE_WAVE));
  outportb(PORT_PIT_CHANNEL2, static_cast<uint8_t>(count & 0xFF));
  outportb(PORT_PIT_CHANNEL2, static_cast<uint8_t>((count >> 8) & 0xFF));
  outportb(PORT_SPEAKER_GATE, static_cast<uint8_t>(inportb(PORT_SPEAKER_GATE) | SPEAKER_ON));
}

void nosound() { outportb(PORT_SPEAKER_GATE, static_cast<uint8_t>(inportb(PORT_SPEAKER_GATE) & ~SPEAKER_ON)); }

int kbhit() { return VirtualPc::enter(Call::POLL_KEYBOARD).keyboard().key_waiting() ? 1 : 0; }

int getch() {
  VirtualPc& p = VirtualPc::current();
  Keyboard& keyboard = p.keyboard();
  if (keyboard.second_half_waiting()) {
    VirtualPc::enter();
    return keyboard.second_half();
  }
  // Waits for a key as the runtime does, reading the BIOS buffer.
  while (keyboard.buffer_empty()) VirtualPc::enter(Call::POLL_KEYBOARD);
  p.scheduler().count_other_call();
  return keyboard.read_key();
}

int rand() { return VirtualPc::enter().runtime().rand(); }
void srand(unsigned seed) { VirtualPc::enter().runtime().srand(seed); }

void* malloc(uint16_t size) { return VirtualPc::enter().heap().allocate(size); }
void* farmalloc(uint32_t size) { return VirtualPc::enter().heap().allocate(size); }
void free(void* block) { VirtualPc::enter().heap().release(block); }

File* fopen(const char* name, const char* mode) { return VirtualPc::enter().files().open(name, mode); }
File* fopen_unique(char* pattern, const char* mode) { return VirtualPc::enter().files().open_unique(pattern, mode); }
int fclose(File* f) { return VirtualPc::enter().files().close(f); }
int fseek(File* f, long offset, int whence) { return VirtualPc::enter().files().seek(f, offset, whence); }

size_t fread(void* dest, size_t size, size_t count, File* f) {
  DosFiles& files = VirtualPc::enter().files();
  if (!files.readable(f) || size == 0) return 0;
  if (!files.text_mode(f)) return files.read_binary(dest, size, count, f);
  // A text file is read byte by byte, each line end turned into "\n".
  auto* out = static_cast<uint8_t*>(dest);
  size_t n = 0;
  for (; n < size * count; ++n) {
    const int c = fgetc(f);
    if (c < 0) break;
    out[n] = static_cast<uint8_t>(c);
  }
  return n / size;
}

int fgetc(File* f) { return VirtualPc::enter().files().get(f); }
int fputc(int c, File* f) { return VirtualPc::enter().files().put(c, f); }
int fflush(File* f) { return VirtualPc::enter().files().flush(f); }
// Like the runtime's ferror, a flag of the file: no service call, no time.
int ferror(File* f) { return VirtualPc::current().files().failed(f) ? 1 : 0; }
int rename(const char* from, const char* to) { return VirtualPc::enter().files().rename(from, to); }
int remove(const char* name) { return VirtualPc::enter().files().remove(name); }
// Like the runtime's errno, a variable the program reads: no service call, no time.
FileError file_error() { return VirtualPc::current().files().error(); }
const char* file_error_text() { return VirtualPc::current().files().error_text().c_str(); }

char* fgets(char* dest, int size, File* f) {
  if (size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    const int c = fgetc(f);
    if (c < 0) break;
    dest[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0) return nullptr;
  dest[n] = '\0';
  return dest;
}

int fprintf(File* f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vector<char> text = format_text(format, args);
  va_end(args);
  for (char c : text) {
    if (fputc(static_cast<unsigned char>(c), f) < 0) return -1;
  }
  return static_cast<int>(text.size());
}

long atol(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // Counted in 64 bits whatever the width of a long (32 bits in a web page), then held at the
  // nearest value a long can take.
  long long value = 0;
  constexpr long long limit = std::numeric_limits<long long>::max() / 10 - 1;
  while (*p >= '0' && *p <= '9') {
    if (value < limit) value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative) value = -value;
  return static_cast<long>(std::clamp<long long>(value, std::numeric_limits<long>::min(), std::numeric_limits<long>::max()));
}

namespace {
int console_printf(bool error, const char* format, va_list args) {
  std::vector<char> text = format_text(format, args);
  VirtualPc::enter().console(text.data(), text.size(), error);
  return static_cast<int>(text.size());
}
}  // namespace

int printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = console_printf(false, format, args);
  va_end(args);
  return n;
}

int eprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = console_printf(true, format, args);
  va_end(args);
  return n;
}

void exit(int status) { throw ProgramExit{status}; }

}  // namespace pc
