// The services of pc.h, forwarded to the current machine.
#include "platform/pc.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/machine.h"

namespace pc {

Regs regsIn;
Regs regsOut;

namespace {
Machine& m() { return Machine::current(); }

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
}  // namespace

void int86(uint8_t intNo, const Regs* in, Regs* out) { m().svc_int86(intNo, in, out, nullptr); }
void int86x(uint8_t intNo, const Regs* in, Regs* out, const void* esdx) { m().svc_int86(intNo, in, out, esdx); }
void outportb(uint16_t port, uint8_t value) { m().svc_out(port, value); }
uint8_t inportb(uint16_t port) { return m().svc_in(port); }
FarVector getvect(uint8_t n) { return m().svc_getvect(n); }
void setvect(uint8_t n, FarVector v) { m().svc_setvect(n, v); }
void disable() { m().svc_disable(); }
void enable() { m().svc_enable(); }
uint8_t* video_memory() { return m().vram(); }
int32_t clock() { return m().svc_clock(); }
void delay(uint16_t ms) { m().svc_delay(ms); }
int32_t time() { return m().svc_time(); }
void idle() { m().svc_idle(); }
void sound(uint16_t hz) { m().svc_sound(hz); }
void nosound() { m().svc_nosound(); }
int kbhit() { return m().svc_kbhit(); }
int getch() { return m().svc_getch(); }
int rand() { return m().svc_rand(); }
void srand(unsigned seed) { m().svc_srand(seed); }
void* malloc(uint16_t size) { return m().svc_malloc(size); }
void* farmalloc(uint32_t size) { return m().svc_malloc(size); }
void free(void* block) { m().svc_free(block); }
File* fopen(const char* name, const char* mode) { return m().svc_fopen(name, mode); }
int fclose(File* f) { return m().svc_fclose(f); }
int fseek(File* f, long offset, int whence) { return m().svc_fseek(f, offset, whence); }
size_t fread(void* dest, size_t size, size_t count, File* f) { return m().svc_fread(dest, size, count, f); }
int fgetc(File* f) { return m().svc_fgetc(f); }
int fputc(int c, File* f) { return m().svc_fputc(c, f); }
int fflush(File* f) { return m().svc_fflush(f); }
int rename(const char* from, const char* to) { return m().svc_rename(from, to); }
int remove(const char* name) { return m().svc_remove(name); }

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
  return m().svc_fwrite_text(f, text.data(), text.size());
}

long atol(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long value = 0;
  constexpr long limit = 0x7FFFFFFFFFFFFFFFL / 10 - 1;
  while (*p >= '0' && *p <= '9') {
    if (value < limit) value = value * 10 + (*p - '0');
    ++p;
  }
  return negative ? -value : value;
}

int printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vector<char> text = format_text(format, args);
  va_end(args);
  m().svc_console(text.data(), text.size(), false);
  return static_cast<int>(text.size());
}

int eprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vector<char> text = format_text(format, args);
  va_end(args);
  m().svc_console(text.data(), text.size(), true);
  return static_cast<int>(text.size());
}

void exit(int status) { m().svc_exit(status); }

}  // namespace pc
