// The virtual PC behind the services of pc.h: interval timer, interrupt controller and vectors,
// BIOS tick and keyboard handlers, VGA frame buffer and DAC, mouse driver, heap, files, console.
//
// Time is counted in interval-timer input clocks (1193182 a second). A backend (the headless
// machine, the window) decides how virtual time relates to real time; everything else is here.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/pc.h"

namespace pc {

using Clocks = uint64_t;
constexpr uint32_t PIT_HZ = 1193182;
constexpr Clocks clocks_from_ms(double ms) { return static_cast<Clocks>(ms * PIT_HZ / 1000.0 + 0.5); }
constexpr double ms_from_clocks(Clocks c) { return static_cast<double>(c) * 1000.0 / PIT_HZ; }

// Status of a run that did not end through pc::exit or a return from the entry point.
constexpr int STATUS_TIMED_OUT = -1000;  // the headless machine's time limit passed
constexpr int STATUS_CRASHED = -1001;    // a simulated crash (write fault) ended the program

// Thrown by pc::exit and caught by run_program: ends the program from any depth.
struct ProgramExit {
  int status;
};

// One change of the speaker's input. Level 0: speaker disconnected (port 61h bit 1 clear);
// -1 and +1: connected, timer channel 2's output low or high.
struct LevelChange {
  Clocks time;
  int8_t level;
};

// Channel 2 and port 61h as they were from `time` on; the speaker's level follows from them.
struct SpeakerState {
  Clocks time = 0;       // when this state began
  uint8_t mode = 3;      // counter mode 0..5 of channel 2
  uint32_t count = 0;    // count loaded (1..65536), 0 while no count has been loaded since the mode
  Clocks loaded = 0;     // when the count was loaded
  bool gate = false;     // port 61h bit 0
  bool connected = false;  // port 61h bit 1
};

// Level changes of the speaker in [from, to) for a timeline of states (sorted by time).
std::vector<LevelChange> speaker_level_changes(const std::vector<SpeakerState>& timeline, Clocks from,
                                               Clocks to);
// The speaker's level at a moment.
int8_t speaker_level_at(const std::vector<SpeakerState>& timeline, Clocks t);

// A traced service call, for tests.
struct TraceEntry {
  enum Kind : uint8_t { PORT_OUT, PORT_IN, INT_CALL, DELAY, DISABLE, ENABLE, GET_VECTOR, SET_VECTOR };
  Kind kind;
  Clocks time;
  uint16_t a;   // port; interrupt number; delay ms; vector number
  uint16_t b;   // value written or read; AX of the call
  uint16_t c = 0, d = 0, e = 0;  // BX, CX, DX of the call (in), for INT_CALL
};

class Machine {
 public:
  Machine();
  virtual ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The machine that the services of pc.h act on: the one constructed last and still alive.
  static Machine& current();

  // ---- running a program ----
  // Starts the program's entry as DOS starts a program (argv[0] is "KARMU.EXE"), in the working
  // folder, and returns its exit status. Blocks still held at the end are returned to the heap.
  int run_program(int (*entry)(int, char**), const std::vector<std::string>& args);
  // Puts the machine in its power-on state, as before every run_program. Tests that call game
  // code directly may use the machine as it is after construction.
  void reset();
  void set_working_folder(const std::filesystem::path& folder) { workFolder_ = folder; }
  const std::filesystem::path& working_folder() const { return workFolder_; }

  // ---- time ----
  Clocks now() const { return now_; }
  uint32_t bios_ticks() const { return biosTicks_; }
  // Runs every event due up to `t` (timer interrupts, input) and sets the time to t.
  void advance_to(Clocks t);
  // Earliest moment at which something the program can see will change.
  Clocks next_event_time() const;

  // ---- input, as the hardware delivers it (at the current time) ----
  // Mouse position in driver coordinates (x 0..639, y 0..199) and buttons (bit 0 left, bit 1 right).
  void input_mouse(int x, int y, int buttons);
  // A scan code of set 1 (make, or break with bit 7), through the keyboard controller.
  void input_scancode(uint8_t code);
  // Press and release of a key given as a scan code (an extended key as 0xE0nn).
  void input_key_press(uint16_t key);
  void input_key_release(uint16_t key);
  // The player asks the program to end: the next service call outside an interrupt throws
  // CloseRequest. Returns true when this is the second request (the caller ends at once).
  bool request_close();
  bool close_requested() const { return closeRequested_; }
  void set_mouse_present(bool present) { mousePresent_ = present; }

  // ---- what can be seen ----
  uint8_t* vram() { return vram_.data(); }
  const uint8_t* vram() const { return vram_.data(); }
  uint8_t video_mode() const { return videoMode_; }
  const std::array<uint8_t, 768>& dac() const { return dac_; }
  // The visible screen (first 64000 bytes through the DAC), 8-bit RGB per pixel.
  std::vector<uint8_t> screen_rgb() const;
  bool save_screen_png(const std::filesystem::path& file) const;
  // Change counter of everything shown (frame buffer writes are found by comparing; DAC writes and
  // mode sets count here).
  uint64_t display_generation() const { return displayGeneration_; }
  const std::vector<SpeakerState>& speaker_timeline() const { return speaker_; }
  std::vector<LevelChange> speaker_changes(Clocks from, Clocks to) const {
    return speaker_level_changes(speaker_, from, to);
  }
  // Drops speaker states that ended before `t` (keeps the one in force at t).
  void forget_speaker_before(Clocks t);
  const std::string& console_output() const { return console_; }
  const std::string& console_errors() const { return consoleErr_; }
  std::vector<TraceEntry>& trace() { return trace_; }
  void set_tracing(bool on) { tracing_ = on; }
  int mouse_x() const { return mouseX_; }
  int mouse_y() const { return mouseY_; }
  int mouse_buttons() const { return mouseButtons_; }
  bool mouse_visible() const { return mouseVisible_; }
  int mouse_hide_counter() const { return mouseCounter_; }
  uint8_t pic_mask() const { return picMask_; }
  uint32_t pit_count(int channel) const { return pit_[channel].count; }
  uint8_t pit_mode(int channel) const { return pit_[channel].mode; }
  uint8_t port61() const { return port61_; }
  FarVector vector(uint8_t n) const { return vectors_[n]; }
  size_t keyboard_buffered() const { return kbBuffer_.size(); }

  // ---- memory ----
  void set_heap_budget(size_t bytes) { heapBudget_ = bytes; }
  size_t heap_used() const { return heapUsed_; }
  size_t heap_blocks() const { return blocks_.size(); }
  // Makes allocation number n (counted from 1 since the run began) fail; 0 for none.
  void fail_allocation(uint32_t n) { failAllocation_ = n; }
  uint32_t allocation_count() const { return allocations_; }
  // Size of a block given out by the heap, 0 when `p` is not one.
  size_t block_size(const void* p) const;

  // ---- files ----
  // After `bytes` more bytes written to files, every write fails (crash = false) or the program
  // ends as in a power cut, with STATUS_CRASHED (crash = true). A negative value turns it off.
  void set_write_fault(long bytes, bool crash);

  // ---- runtime ----
  // Virtual clocks each service call takes, and the short pause of delay(0).
  void set_call_cost(Clocks c) { callCost_ = c; }
  void set_start_time(int64_t unixSeconds) { startTime_ = unixSeconds; }
  uint32_t rand_seed() const { return randState_; }
  // Replaces the program's generator: rand() returns source() & 0x7FFF (srand then does nothing).
  // An empty function puts the program's own generator back.
  void set_rand_source(std::function<int()> source) { randSource_ = std::move(source); }

  // ---- services (pc.h forwards here) ----
  void svc_int86(uint8_t intNo, const Regs* in, Regs* out, const void* esdx);
  void svc_out(uint16_t port, uint8_t value);
  uint8_t svc_in(uint16_t port);
  FarVector svc_getvect(uint8_t n);
  void svc_setvect(uint8_t n, FarVector v);
  void svc_disable();
  void svc_enable();
  int32_t svc_clock();
  void svc_delay(uint16_t ms);
  int32_t svc_time();
  void svc_idle();
  void svc_sound(uint16_t hz);
  void svc_nosound();
  int svc_kbhit();
  int svc_getch();
  int svc_rand();
  void svc_srand(unsigned seed);
  void* svc_malloc(uint32_t size);
  void svc_free(void* p);
  File* svc_fopen(const char* name, const char* mode);
  int svc_fclose(File* f);
  int svc_fseek(File* f, long offset, int whence);
  size_t svc_fread(void* dest, size_t size, size_t count, File* f);
  int svc_fgetc(File* f);
  int svc_fputc(int c, File* f);
  int svc_fwrite_text(File* f, const char* text, size_t n);
  int svc_fflush(File* f);
  int svc_rename(const char* from, const char* to);
  int svc_remove(const char* name);
  void svc_console(const char* text, size_t n, bool error);
  [[noreturn]] void svc_exit(int status);

 protected:
  // ---- backend hooks ----
  // Every service call, after the time has moved on and due events have run.
  virtual void on_service_point() {}
  // The program is busy-polling and nothing it can see changes before `next`.
  virtual void on_idle(Clocks next) { advance_to(next); }
  // The program waits (delay) until `t`.
  virtual void on_wait_until(Clocks t) { advance_to(t); }
  // Mode set 13h or 03h has happened.
  virtual void on_video_mode(uint8_t /*mode*/) {}
  // Console bytes (code page 437).
  virtual void on_console(const char* /*text*/, size_t /*n*/, bool /*error*/) {}
  // Events a backend schedules itself (the headless input timeline): earliest time, and running
  // those due at the current time.
  virtual Clocks next_backend_event() const { return UINT64_MAX; }
  virtual void run_backend_events() {}
  // Kinds of poll: the headless machine's script waits for the program to poll for input.
  enum PollKind : uint8_t { POLL_CLOCK = 1, POLL_KEYBOARD = 2, POLL_MOUSE = 4, POLL_PORT60 = 8, POLL_IDLE = 16 };
  Clocks lastInputEvent_ = 0;
  Clocks lastInputPoll_ = 0;  // when the program last polled the keyboard, the mouse or port 60h

  Clocks callCost_ = 2;

 private:
  struct Pit {
    uint8_t mode = 3;
    uint8_t access = 3;     // 1 low byte, 2 high byte, 3 low then high
    bool highNext = false;  // low-then-high access: the next byte is the high byte
    uint8_t lowLatch = 0;
    uint32_t count = 65536; // 1..65536
    Clocks loaded = 0;
  };
  struct Block {
    size_t size;
  };

  void service_point();  // every service call: time moves, events run
  void poll_point(PollKind kind);
  void non_poll() { pollStreak_ = 0; }
  void deliver_interrupts();
  void raise_irq(int line) { picRequest_ |= static_cast<uint8_t>(1u << line); }
  void pit_write_count(int ch, uint8_t value);
  void pit_loaded(int ch);
  void speaker_changed();
  void dac_write(uint8_t v);
  uint8_t dac_read();
  void mouse_draw();
  void mouse_erase();
  void mouse_int33(const Regs* in, Regs* out);
  void video_int10(const Regs* in, Regs* out, const void* esdx);
  void keyboard_load_next();
  std::filesystem::path resolve(const char* name) const;
  void free_all_blocks();
  void close_open_files();
  void trace_add(TraceEntry e) {
    if (tracing_) trace_.push_back(e);
  }
  static void bios_timer_handler();
  static void bios_keyboard_handler();

  std::filesystem::path workFolder_ = ".";
  Clocks now_ = 0;
  uint32_t biosTicks_ = 0;
  int pollStreak_ = 0;
  bool inInterrupt_ = false;

  // interval timer and speaker
  std::array<Pit, 3> pit_{};
  Clocks nextTimerIrq_ = 65536;
  uint8_t port61_ = 0;
  std::vector<SpeakerState> speaker_;

  // interrupt controller and vectors
  bool interruptsEnabled_ = true;
  uint8_t picMask_ = 0;
  uint8_t picRequest_ = 0;
  uint8_t picInService_ = 0;
  std::array<FarVector, 256> vectors_{};

  // keyboard
  std::deque<uint8_t> kbController_;  // scan codes not yet in port 60h
  uint8_t port60_ = 0;
  bool port60Read_ = true;
  bool extendedPrefix_ = false;
  std::deque<uint16_t> kbBuffer_;  // BIOS buffer: low byte character, high byte scan code
  int pendingScan_ = -1;           // second half of an extended key already half read
  std::array<bool, 128> keyDown_{};

  // video
  std::vector<uint8_t> vram_;
  std::array<uint8_t, 768> dac_{};
  uint8_t videoMode_ = 3;
  uint16_t dacWriteIndex_ = 0, dacReadIndex_ = 0;
  uint8_t dacWritePhase_ = 0, dacReadPhase_ = 0;
  std::array<uint8_t, 3> dacLatch_{};
  uint64_t displayGeneration_ = 0;

  // mouse driver
  bool mousePresent_ = true;
  int mouseX_ = 320, mouseY_ = 100, mouseButtons_ = 0;
  int pendingMouseX_ = 320, pendingMouseY_ = 100, pendingButtons_ = 0;
  bool mousePending_ = false;
  int mouseCounter_ = -1;
  bool mouseVisible_ = false;
  int savedX_ = 0, savedY_ = 0;
  std::array<int16_t, 16 * 16> savedUnder_{};

  // heap
  size_t heapBudget_ = 655360;
  size_t heapUsed_ = 0;
  uint32_t allocations_ = 0;
  uint32_t failAllocation_ = 0;
  std::unordered_map<const void*, Block> blocks_;

  // files and console
  std::vector<File*> openFiles_;
  long writeFaultLeft_ = -1;
  bool writeFaultCrash_ = false;
  std::string console_, consoleErr_;

  // runtime
  uint32_t randState_ = 1;
  std::function<int()> randSource_;
  int64_t startTime_ = 852076800;  // 1997-01-01 00:00:00 UTC
  bool closeRequested_ = false;
  bool closeThrown_ = false;
  bool tracing_ = false;
  std::vector<TraceEntry> trace_;
  Machine* previous_ = nullptr;
};

}  // namespace pc
