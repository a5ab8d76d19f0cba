// The DOS and C runtime's own state: the BIOS tick count behind clock(), the DOS clock behind
// time(), the random-number generator, the console, and the program's exit.
//
// clock() counts the BIOS timer handler's ticks since the run began. time() is the start time
// (by default 1997-01-01 00:00:00 UTC) plus those ticks at 65536 clocks each, so it stands still
// while another handler owns the timer vector. rand() is one 15-bit linear congruential generator
// (state * 1103515245 + 12345, bits 16..30), the same everywhere; a tool may put a source of its
// own in its place. The console keeps what the program printed, in code page 437.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pc {

// Status of a run that did not end through pc::exit or a return from the entry point.
constexpr int STATUS_TIMED_OUT = -1000;  // the headless host's time limit passed
constexpr int STATUS_CRASHED = -1001;    // a simulated crash (write fault) ended the program

// Thrown by pc::exit and caught by the virtual PC's run_program: ends the program from any depth.
struct ProgramExit {
  int status;
};

class Runtime {
 public:
  // A new run: no ticks, the generator at its start, an empty console.
  void reset();

  // ---- clock and time ----
  void count_tick() { ++biosTicks_; }
  uint32_t bios_ticks() const { return biosTicks_; }
  void set_start_time(int64_t unixSeconds) { startTime_ = unixSeconds; }
  int64_t start_time() const { return startTime_; }
  int32_t dos_time() const;

  // ---- random numbers ----
  int rand();
  void srand(unsigned seed);
  uint32_t rand_state() const { return randState_; }
  // Replaces the generator: rand() returns source() & 0x7FFF (srand then does nothing). An empty
  // function puts the program's own generator back.
  void set_rand_source(std::function<int()> source) { randSource_ = std::move(source); }
  bool own_generator() const { return !randSource_; }

  // ---- console ----
  void write_console(const char* text, size_t n, bool error) { (error ? errors_ : output_).append(text, n); }
  const std::string& console_output() const { return output_; }
  const std::string& console_errors() const { return errors_; }

 private:
  uint32_t biosTicks_ = 0;
  int64_t startTime_ = 852076800;  // 1997-01-01 00:00:00 UTC
  uint32_t randState_ = 1;
  std::function<int()> randSource_;
  std::string output_, errors_;
};

}  // namespace pc
