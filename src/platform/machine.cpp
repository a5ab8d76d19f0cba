// The virtual PC's devices and services.
#include "platform/machine.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/font8x8.h"

namespace pc {

// One file the program has open. The host file is opened in binary, so `text` alone decides
// whether svc_fgetc and svc_fputc convert line ends, and `writing` decides which direction is
// allowed. openFiles_ holds the pointer until svc_fclose or close_open_files deletes it.
struct File {
  std::FILE* f = nullptr;
  bool text = false;
  bool writing = false;
};

namespace {

// The machine that the static interrupt handlers work on. The constructor puts the new machine
// here and remembers the one before it, and the destructor puts that one back, so nested machines
// must be destroyed in reverse order of their creation.
Machine* currentMachine = nullptr;

// Consecutive polls after which a busy wait is taken as idle and time skips to the next event.
constexpr int IDLE_POLL_STREAK = 12;
// Once this many keys wait unread, bios_keyboard_handler drops new ones.
constexpr int KEYBOARD_BUFFER_SIZE = 15;

// The driver's arrow pointer: B black outline, W white, '.' untouched. Hot spot top left.
constexpr const char* POINTER_SHAPE[16] = {
    "B...........", "BB..........", "BWB.........", "BWWB........", "BWWWB.......", "BWWWWB......",
    "BWWWWWB.....", "BWWWWWWB....", "BWWWWWWWB...", "BWWWWWBBBB..", "BWWBWWB.....", "BWB.BWWB....",
    "BB..BWWB....", "B....BWWB...", ".....BWWB...", "......BB....",
};

// US keyboard, set 1 scan codes 0..0x39: character without and with shift (0: none).
constexpr char KEYS_PLAIN[] =
    "\0\x1b" "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
// Indexed by scan code, in step with KEYS_PLAIN: 0x1E is 'A' here and 'a' there. A 0 entry marks a
// key without a character. Both tables must reach KEY_TABLE_SIZE entries, the bound tested before
// the lookup.
constexpr char KEYS_SHIFT[] =
    "\0\x1b" "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
constexpr int KEY_TABLE_SIZE = 0x3A;

// Fills all 256 colours with components of 0 to 63, the DAC's range: sixteen fixed colours,
// sixteen greys, then the spread. Grey 24, for example, is 8 * 63 / 15 = 33 in all three
// components.
void default_vga_palette(std::array<uint8_t, 768>& dac) {
  static const uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                     {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                     {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                     {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 256; ++i) {
    uint8_t r, g, b;
    if (i < 16) {
      r = ega[i][0], g = ega[i][1], b = ega[i][2];
    } else if (i < 32) {
      r = g = b = static_cast<uint8_t>((i - 16) * 63 / 15);
    } else {
      // A spread of hues and brightnesses, as the BIOS loads some colour ramp at mode set.
      const int k = i - 32;
      r = static_cast<uint8_t>((k * 7) % 64);
      g = static_cast<uint8_t>((k * 13) % 64);
      b = static_cast<uint8_t>((k * 29) % 64);
    }
    dac[i * 3] = r, dac[i * 3 + 1] = g, dac[i * 3 + 2] = b;
  }
}

// Works out the output of timer channel 2 at t from the last programmed state, so no clock needs
// simulating. t must not lie before s.loaded. In mode 0 the output is low until `count` clocks
// have passed since the load, then stays high.
bool channel2_output(const SpeakerState& s, Clocks t) {
  if (s.mode == 0) {
    if (s.count == 0 || !s.gate) return false;
    return t - s.loaded >= s.count;
  }
  if (s.count == 0 || !s.gate) return true;
  const Clocks phase = (t - s.loaded) % s.count;
  // The high half gets the extra clock of an odd count: with count 5 the output is high in phases
  // 0 to 2 and low in 3 and 4.
  if (s.mode == 3) return phase < (s.count + 1) / 2;
  // Mode 2 is low for just the last clock of the period.
  if (s.mode == 2) return phase != s.count - 1;
  return true;
}

// Silence is 0, which differs from a connected speaker resting at -1 or 1.
int8_t level_of(const SpeakerState& s, Clocks t) {
  if (!s.connected) return 0;
  return channel2_output(s, t) ? 1 : -1;
}

}  // namespace

// ---- speaker timeline ------------------------------------------------------------------------------

int8_t speaker_level_at(const std::vector<SpeakerState>& timeline, Clocks t) {
  // Finds the first state later than t; the one before it is in force at t. Nothing is known
  // before the first state, which counts as silence.
  auto it = std::upper_bound(timeline.begin(), timeline.end(), t,
                             [](Clocks v, const SpeakerState& s) { return v < s.time; });
  if (it == timeline.begin()) return 0;
  return level_of(*(it - 1), t);
}

std::vector<LevelChange> speaker_level_changes(const std::vector<SpeakerState>& timeline, Clocks from,
                                               Clocks to) {
  // The list opens with the level at `from`, then holds real changes in rising time order, all
  // before `to`. An empty or reversed range gives an empty list.
  std::vector<LevelChange> out;
  if (from >= to) return out;
  int8_t last = speaker_level_at(timeline, from);
  out.push_back({from, last});
  // Drops a level equal to the last one, so a state change that leaves the level as it was adds no
  // entry.
  auto emit = [&](Clocks t, int8_t level) {
    if (level != last) {
      out.push_back({t, level});
      last = level;
    }
  };
  auto it = std::upper_bound(timeline.begin(), timeline.end(), from,
                             [](Clocks v, const SpeakerState& s) { return v < s.time; });
  // Steps back to the state already in force at `from`, since its wave runs on into the range.
  size_t i = (it == timeline.begin()) ? 0 : static_cast<size_t>(it - timeline.begin()) - 1;
  for (; i < timeline.size(); ++i) {
    const SpeakerState& s = timeline[i];
    const Clocks begin = std::max(from, s.time);
    // A state lasts until the next one begins, and the last one until `to`.
    const Clocks end = std::min(to, i + 1 < timeline.size() ? timeline[i + 1].time : to);
    if (begin >= end) continue;
    emit(begin, level_of(s, begin));
    // Without a connection, a count or an open gate the level is constant, and the emit above has
    // covered it.
    if (!s.connected || s.count == 0 || !s.gate) continue;
    if (s.mode == 0) {
      const Clocks rise = s.loaded + s.count;
      if (rise > begin && rise < end) emit(rise, 1);
    } else if (s.mode == 3 || s.mode == 2) {
      const Clocks period = s.count;
      const Clocks lowFrom = s.mode == 3 ? (period + 1) / 2 : period - 1;
      // Start of the period that contains `begin`. With loaded 100, count 10 and begin 137 the
      // base is 130; in mode 3 its fall at 135 is already past, and the next edges are a rise at
      // 140 and a fall at 145.
      Clocks base = s.loaded + ((begin - s.loaded) / period) * period;
      for (; base < end; base += period) {
        if (base > begin) emit(base, 1);
        const Clocks fall = base + lowFrom;
        if (fall > begin && fall < end) emit(fall, -1);
      }
    }
  }
  return out;
}

// ---- construction and runs -------------------------------------------------------------------------

Machine::Machine() : vram_(VIDEO_SEGMENT_SIZE, 0) {
  previous_ = currentMachine;
  currentMachine = this;
  reset();
}

Machine::~Machine() {
  close_open_files();
  free_all_blocks();
  currentMachine = previous_;
}

Machine& Machine::current() {
  if (!currentMachine) throw std::logic_error("no virtual PC is running");
  return *currentMachine;
}

// Puts the devices and the program's state back to power-on. Settings such as the work folder, the
// heap budget, the random source and the write fault are not touched, so they can be made before
// run_program, which calls this first. Input given before that call is lost.
void Machine::reset() {
  free_all_blocks();
  now_ = 0;
  biosTicks_ = 0;
  pollStreak_ = 0;
  lastInputEvent_ = 0;
  lastInputPoll_ = 0;
  inInterrupt_ = false;
  pit_ = {};
  pit_[0].loaded = 0;
  // The first timer tick comes after a full count of 65536 clocks, about 55 ms.
  nextTimerIrq_ = 65536;
  pit_[2].count = 0;
  port61_ = 0;
  speaker_.clear();
  // From here on the timeline has at least one state: speaker_changed replaces or adds, and
  // forget_speaker_before keeps the one in force.
  speaker_.push_back(SpeakerState{});
  interruptsEnabled_ = true;
  picMask_ = 0;
  picRequest_ = 0;
  picInService_ = 0;
  vectors_ = {};
  vectors_[8].handler = &Machine::bios_timer_handler;
  vectors_[9].handler = &Machine::bios_keyboard_handler;
  vectors_[0x43].data = BIOS_FONT_8X8;
  kbController_.clear();
  port60_ = 0;
  port60Read_ = true;
  extendedPrefix_ = false;
  kbBuffer_.clear();
  pendingScan_ = -1;
  keyDown_ = {};
  std::fill(vram_.begin(), vram_.end(), 0);
  default_vga_palette(dac_);
  videoMode_ = 3;
  dacWriteIndex_ = dacReadIndex_ = 0;
  dacWritePhase_ = dacReadPhase_ = 0;
  // Counted up, not set to zero, so that a reset also shows as a change of the picture.
  ++displayGeneration_;
  // Driver coordinates, with x doubled: 320 is the middle column 160 of the screen.
  mouseX_ = pendingMouseX_ = 320;
  mouseY_ = pendingMouseY_ = 100;
  mouseButtons_ = pendingButtons_ = 0;
  mousePending_ = false;
  mouseCounter_ = -1;
  mouseVisible_ = false;
  allocations_ = 0;
  console_.clear();
  consoleErr_.clear();
  randState_ = 1;
  closeRequested_ = false;
  closeThrown_ = false;
  trace_.clear();
  regsIn = Regs{};
  regsOut = Regs{};
}

int Machine::run_program(int (*entry)(int, char**), const std::vector<std::string>& args) {
  reset();
  std::vector<std::string> words;
  words.push_back("KARMU.EXE");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, which must not grow or change after this.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int status;
  try {
    status = entry(static_cast<int>(words.size()), argv.data());
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  // An exit thrown inside an interrupt handler skips the end of deliver_interrupts and leaves this
  // flag set.
  inInterrupt_ = false;
  close_open_files();
  free_all_blocks();
  return status;
}

// Files a program left open are closed, as DOS closes them: what was written reaches the disk.
void Machine::close_open_files() {
  for (File* f : openFiles_) {
    std::fclose(f->f);
    delete f;
  }
  openFiles_.clear();
}

void Machine::svc_exit(int status) { throw ProgramExit{status}; }

// ---- time and interrupts ------------------------------------------------------------------------------

void Machine::advance_to(Clocks t) {
  // The keyboard controller passes on its next byte as soon as the last one has been read, also
  // while the program waits.
  auto keyboard = [this] {
    // A byte is loaded once the one before it has been read from port 60h; the handler run by
    // deliver_interrupts usually does that, which lets the next byte follow in this loop.
    while (port60Read_ && !kbController_.empty() && !inInterrupt_) {
      keyboard_load_next();
      deliver_interrupts();
    }
  };
  keyboard();
  for (;;) {
    // Asked anew on each turn, because a handler or a host event may have changed what comes next.
    const Clocks backendNext = next_backend_event();
    const Clocks next = std::min(nextTimerIrq_, backendNext);
    if (next > t) break;
    // Time stops at the event's own moment, so handlers see that moment and not t. An overdue
    // event does not turn time back.
    if (now_ < next) now_ = next;
    if (nextTimerIrq_ <= now_) {
      raise_irq(0);
      // Counts on from the planned moment and not from now_, so that a late tick does not shift
      // the ones after it.
      nextTimerIrq_ += pit_[0].count;
    }
    if (backendNext <= now_) run_backend_events();
    deliver_interrupts();
    keyboard();
  }
  // now_ can already be past t, since service calls made by a handler add their cost to it.
  if (now_ < t) now_ = t;
  deliver_interrupts();
  keyboard();
}

Clocks Machine::next_event_time() const {
  Clocks next = std::min(nextTimerIrq_, next_backend_event());
  // A byte that can be loaded at once counts as an event one clock away, so an idle program does
  // not skip past it.
  if (!kbController_.empty() && port60Read_) next = std::min(next, now_ + 1);
  return next;
}

// Runs the waiting requests one at a time, lowest line first, until none is left, interrupts are
// off or a line in service holds the rest back. Handlers do not nest: while one runs, inInterrupt_
// makes a further call return at once.
void Machine::deliver_interrupts() {
  while (interruptsEnabled_ && !inInterrupt_) {
    const uint8_t ready = static_cast<uint8_t>(picRequest_ & ~picMask_);
    if (!ready) return;
    int line = 0;
    while (!(ready & (1u << line))) ++line;
    // A line in service holds back itself and every line of lower priority.
    if (picInService_ & ((2u << line) - 1)) return;
    // Cleared before the handler runs, so that a request raised meanwhile is kept for the next
    // turn.
    picRequest_ &= static_cast<uint8_t>(~(1u << line));
    inInterrupt_ = true;
    interruptsEnabled_ = false;
    if (line == 2) {
      // The mouse (on the cascade line): the driver's own handler.
      if (mousePending_) {
        mousePending_ = false;
        const bool moved = pendingMouseX_ != mouseX_ || pendingMouseY_ != mouseY_;
        const bool shown = mouseVisible_;  // erasing clears the flag; the pointer comes back
        // The pointer must be off the screen before it is drawn at the new place; otherwise
        // mouse_draw would save the pointer's own pixels as background.
        if (moved && shown) mouse_erase();
        mouseX_ = pendingMouseX_;
        mouseY_ = pendingMouseY_;
        mouseButtons_ = pendingButtons_;
        if (moved && shown) mouse_draw();
      }
    } else {
      // The bit stays set until the handler gives its end of interrupt, through port 20h or, in
      // the BIOS handlers, directly. Until then this line and the lower priorities wait.
      picInService_ |= static_cast<uint8_t>(1u << line);
      InterruptHandler handler = vectors_[8 + line].handler;
      if (handler) {
        handler();
      } else {
        // With no handler nobody would end the interrupt, and the line would stay blocked.
        picInService_ &= static_cast<uint8_t>(~(1u << line));
      }
    }
    inInterrupt_ = false;
    interruptsEnabled_ = true;
  }
}

// Every service call passes through here. It charges the cost of the call, lets due events and
// interrupts run, gives the host its turn and at last delivers a close request. Services do their
// work after it, so they see the devices as the events left them.
void Machine::service_point() {
  now_ += callCost_;
  // Inside a handler only the clock moves; events wait for the next service call outside it.
  if (inInterrupt_) return;
  if (port60Read_ && !kbController_.empty()) keyboard_load_next();
  advance_to(now_);
  on_service_point();
  if (closeRequested_ && !closeThrown_) {
    // Set before the throw, so that services the program calls while it cleans up do not throw
    // again.
    closeThrown_ = true;
    throw CloseRequest{};
  }
}

// A service point for calls that a waiting program repeats. The twelfth counted poll is taken as a
// busy wait: the streak starts again and on_idle learns when something can next change, instead of
// time creeping on by callCost_ for each poll.
void Machine::poll_point(PollKind kind) {
  service_point();
  if (inInterrupt_) return;
  if (kind & (POLL_KEYBOARD | POLL_MOUSE | POLL_PORT60)) lastInputPoll_ = now_;
  if (++pollStreak_ >= IDLE_POLL_STREAK) {
    pollStreak_ = 0;
    on_idle(next_event_time());
  }
}

void Machine::bios_timer_handler() {
  Machine& m = current();
  ++m.biosTicks_;
  m.picInService_ &= static_cast<uint8_t>(~1u);  // end of interrupt
}

// Turns one byte from the controller into key state and, for a press, a buffer entry with the scan
// code above the character: A gives 0x1E61, with Shift 0x1E41. Extended keys and codes from 0x3A
// on have character 0, which svc_getch hands out in two reads.
void Machine::bios_keyboard_handler() {
  Machine& m = current();
  const uint8_t code = m.port60_;
  // Marks the byte as taken, which allows the controller to pass on the next one.
  m.port60Read_ = true;
  m.picInService_ &= static_cast<uint8_t>(~2u);
  if (code == 0xE0) {
    // The prefix is a byte of its own with its own interrupt, so it is remembered until the code
    // after it arrives.
    m.extendedPrefix_ = true;
    return;
  }
  const bool extended = m.extendedPrefix_;
  m.extendedPrefix_ = false;
  const uint8_t scan = code & 0x7F;
  const bool make = !(code & 0x80);
  // Extended keys are left out, as they share codes with ordinary keys: right Ctrl would otherwise
  // look like left Ctrl.
  if (!extended) m.keyDown_[scan] = make;
  if (!make) return;
  // Shift, Ctrl, Alt and Caps Lock give no character; the right-hand Ctrl and Alt come extended.
  if (scan == 0x2A || scan == 0x36 || scan == 0x1D || scan == 0x38 || (!extended && scan == 0x3A)) return;
  uint16_t entry = static_cast<uint16_t>(scan << 8);
  if (!extended && scan < KEY_TABLE_SIZE) {
    const bool shift = m.keyDown_[0x2A] || m.keyDown_[0x36];
    entry |= static_cast<uint8_t>(shift ? KEYS_SHIFT[scan] : KEYS_PLAIN[scan]);
  }
  if (m.kbBuffer_.size() < KEYBOARD_BUFFER_SIZE) m.kbBuffer_.push_back(entry);
}

// Moves one byte to port 60h and asks for the keyboard interrupt. Callers make sure that the byte
// before it has been read, or it would be overwritten.
void Machine::keyboard_load_next() {
  if (kbController_.empty()) return;
  port60_ = kbController_.front();
  kbController_.pop_front();
  port60Read_ = false;
  raise_irq(1);
}

FarVector Machine::svc_getvect(uint8_t n) {
  service_point();
  non_poll();
  trace_add({TraceEntry::GET_VECTOR, now_, n, 0});
  return vectors_[n];
}

void Machine::svc_setvect(uint8_t n, FarVector v) {
  service_point();
  non_poll();
  trace_add({TraceEntry::SET_VECTOR, now_, n, 0});
  vectors_[n] = v;
}

void Machine::svc_disable() {
  service_point();
  non_poll();
  trace_add({TraceEntry::DISABLE, now_, 0, 0});
  interruptsEnabled_ = false;
}

void Machine::svc_enable() {
  service_point();
  non_poll();
  trace_add({TraceEntry::ENABLE, now_, 0, 0});
  if (inInterrupt_) return;  // the handler's flags come back with its return
  interruptsEnabled_ = true;
  // Requests that came while interrupts were off are delivered now, not at the next service call.
  deliver_interrupts();
}

int32_t Machine::svc_clock() {
  poll_point(POLL_CLOCK);
  // Ticks are counted by bios_timer_handler, so the clock stands still while vector 8 holds a
  // handler that does not pass the tick on to it.
  return static_cast<int32_t>(biosTicks_);
}

void Machine::svc_delay(uint16_t ms) {
  service_point();
  non_poll();
  trace_add({TraceEntry::DELAY, now_, ms, 0});
  if (ms == 0) {
    now_ += callCost_;
    return;
  }
  on_wait_until(now_ + clocks_from_ms(ms));
}

int32_t Machine::svc_time() {
  poll_point(POLL_CLOCK);
  // Widened to 64 bits because the product passes 32 bits after 65536 ticks, about an hour. 1000
  // ticks, for example, give 54 seconds.
  return static_cast<int32_t>(startTime_ + static_cast<int64_t>(biosTicks_) * 65536 / PIT_HZ);
}

void Machine::svc_idle() { poll_point(POLL_IDLE); }

// ---- ports ------------------------------------------------------------------------------------------------

void Machine::svc_out(uint16_t port, uint8_t value) {
  service_point();
  non_poll();
  trace_add({TraceEntry::PORT_OUT, now_, port, value});
  switch (port) {
    case 0x20:
      if (value == 0x20) {  // non-specific end of interrupt: the highest line in service
        for (int line = 0; line < 8; ++line) {
          if (picInService_ & (1u << line)) {
            picInService_ &= static_cast<uint8_t>(~(1u << line));
            break;
          }
        }
      }
      break;
    case 0x21:
      picMask_ = value;
      // Unmasking a line may let a request through that has been waiting.
      deliver_interrupts();
      break;
    case 0x40:
    case 0x41:
    case 0x42:
      pit_write_count(port - 0x40, value);
      break;
    case 0x43: {
      // The command byte holds the channel in bits 7-6, the access in bits 5-4 and the mode in
      // bits 3-1: 0xB6 means channel 2, low byte then high byte, mode 3.
      const int ch = value >> 6;
      const int access = (value >> 4) & 3;
      if (ch == 3 || access == 0) break;  // read-back and latch commands: nothing to keep
      Pit& p = pit_[ch];
      p.access = static_cast<uint8_t>(access);
      p.mode = static_cast<uint8_t>((value >> 1) & 7);
      // Modes 6 and 7 are other codes for 2 and 3.
      if (p.mode > 5) p.mode -= 4;
      p.highNext = false;
      if (ch == 2) {
        p.count = 0;  // no count until one is written; mode 0 holds its output low meanwhile
        speaker_changed();
      }
      break;
    }
    case 0x61: {
      const uint8_t old = port61_;
      port61_ = value;
      // Bit 0 is the gate of channel 2 and bit 1 connects the speaker; the other bits do not
      // affect the sound.
      if ((old ^ value) & 3) speaker_changed();
      break;
    }
    case 0x3C7:
      dacReadIndex_ = value;
      dacReadPhase_ = 0;
      break;
    case 0x3C8:
      dacWriteIndex_ = value;
      dacWritePhase_ = 0;
      break;
    case 0x3C9:
      dac_write(value);
      break;
    default:
      break;
  }
}

uint8_t Machine::svc_in(uint16_t port) {
  uint8_t value = 0xFF;
  if (port == 0x60) {
    poll_point(POLL_PORT60);
    // Read after the poll, which may have brought a new byte. In a handler the poll moves no
    // events, so this is the byte that raised the interrupt.
    value = port60_;
    port60Read_ = true;
  } else {
    service_point();
    non_poll();
    switch (port) {
      case 0x21: value = picMask_; break;
      case 0x61: value = port61_; break;
      case 0x3C7: value = dacReadPhase_ == 0 ? 3 : 0; break;
      case 0x3C8: value = static_cast<uint8_t>(dacWriteIndex_); break;
      case 0x3C9: value = dac_read(); break;
      default: break;
    }
  }
  trace_add({TraceEntry::PORT_IN, now_, port, value});
  return value;
}

// Takes one byte of a channel's count. With both bytes to come, the first is just latched and the
// old count runs on; the second puts the new one in force. A count of 0 stands for 65536, and
// loading channel 0 restarts the wait for its next tick.
void Machine::pit_write_count(int ch, uint8_t value) {
  Pit& p = pit_[ch];
  if (p.access == 1) {
    p.count = value;
  } else if (p.access == 2) {
    p.count = static_cast<uint32_t>(value) << 8;
  } else if (!p.highNext) {
    p.lowLatch = value;
    p.highNext = true;
    return;
  } else {
    p.count = p.lowLatch | (static_cast<uint32_t>(value) << 8);
    p.highNext = false;
  }
  if (p.count == 0) p.count = 65536;
  p.loaded = now_;
  if (ch == 0) nextTimerIrq_ = now_ + p.count;
  if (ch == 2) speaker_changed();
}

void Machine::speaker_changed() {
  SpeakerState s;
  s.time = now_;
  s.mode = pit_[2].mode;
  s.count = pit_[2].count;
  s.loaded = pit_[2].loaded;
  s.gate = port61_ & 1;
  s.connected = port61_ & 2;
  // Several changes at one moment leave just the last state, so times in the timeline strictly
  // rise.
  if (!speaker_.empty() && speaker_.back().time == now_) {
    speaker_.back() = s;
  } else {
    speaker_.push_back(s);
  }
}

void Machine::forget_speaker_before(Clocks t) {
  auto it = std::upper_bound(speaker_.begin(), speaker_.end(), t,
                             [](Clocks v, const SpeakerState& s) { return v < s.time; });
  // Keeps the state in force at t, which is still needed to tell the level from t on. With states
  // at 0, 10 and 20 and t = 15, just the one at 0 goes.
  if (it - speaker_.begin() > 1) speaker_.erase(speaker_.begin(), it - 1);
}

void Machine::svc_sound(uint16_t hz) {
  // As the DOS runtime does it: channel 2 in mode 3 at 1193182 / hz, then the gate and speaker on.
  const uint32_t count = hz > 18 ? PIT_HZ / hz : 0;
  svc_out(0x43, 0xB6);
  svc_out(0x42, static_cast<uint8_t>(count & 0xFF));
  svc_out(0x42, static_cast<uint8_t>((count >> 8) & 0xFF));
  svc_out(0x61, static_cast<uint8_t>(svc_in(0x61) | 3));
}

void Machine::svc_nosound() { svc_out(0x61, static_cast<uint8_t>(svc_in(0x61) & 0xFC)); }

// ---- video -------------------------------------------------------------------------------------------------

void Machine::dac_write(uint8_t v) {
  // The components wait in the latch until the third arrives, so the palette never holds a
  // half-written colour. The index then moves on, from 255 to 0, so a program can send a run of
  // colours after setting it once.
  dacLatch_[dacWritePhase_++] = v & 63;
  if (dacWritePhase_ == 3) {
    const size_t i = (dacWriteIndex_ & 255) * 3u;
    dac_[i] = dacLatch_[0], dac_[i + 1] = dacLatch_[1], dac_[i + 2] = dacLatch_[2];
    dacWriteIndex_ = (dacWriteIndex_ + 1) & 255;
    dacWritePhase_ = 0;
    ++displayGeneration_;
  }
}

uint8_t Machine::dac_read() {
  const uint8_t v = dac_[(dacReadIndex_ & 255) * 3u + dacReadPhase_];
  if (++dacReadPhase_ == 3) {
    dacReadPhase_ = 0;
    dacReadIndex_ = (dacReadIndex_ + 1) & 255;
  }
  return v;
}

void Machine::video_int10(const Regs* in, Regs* out, const void* esdx) {
  const uint8_t ah = in->ax >> 8;
  const uint8_t al = in->ax & 0xFF;
  if (ah == 0x00) {
    // Bit 7 of the mode asks to keep the picture: 0x93 sets mode 13h without clearing the video
    // memory.
    videoMode_ = al & 0x7F;
    mouseVisible_ = false;  // the pointer does not survive a mode change
    if (videoMode_ == 0x13) {
      if (!(al & 0x80)) std::fill(vram_.begin(), vram_.end(), 0);
      default_vga_palette(dac_);
    }
    ++displayGeneration_;
    on_video_mode(videoMode_);
  } else if (in->ax == 0x1012 && esdx) {
    const auto* table = static_cast<const uint8_t*>(esdx);
    for (uint32_t k = 0; k < in->cx; ++k) {
      // Colour numbers wrap at 256, so the DAC is never indexed out of range, but the caller's
      // table must hold cx * 3 bytes.
      const uint32_t e = (in->bx + k) & 255;
      for (int c = 0; c < 3; ++c) dac_[e * 3 + c] = table[k * 3 + c] & 63;
    }
    ++displayGeneration_;
  } else if (in->ax == 0x1017 && esdx) {
    // This function writes to the caller's table, so the memory behind esdx must be writable here.
    auto* table = static_cast<uint8_t*>(const_cast<void*>(esdx));
    for (uint32_t k = 0; k < in->cx; ++k) {
      const uint32_t e = (in->bx + k) & 255;
      for (int c = 0; c < 3; ++c) table[k * 3 + c] = dac_[e * 3 + c];
    }
  } else if (ah == 0x0F) {
    // Columns in the high byte and mode in the low byte: 0x2813 in mode 13h.
    out->ax = static_cast<uint16_t>((videoMode_ == 0x13 ? 40 : 80) << 8 | videoMode_);
  }
}

std::vector<uint8_t> Machine::screen_rgb() const {
  std::vector<uint8_t> rgb(SCREEN_BYTES * 3);
  for (size_t i = 0; i < SCREEN_BYTES; ++i) {
    const uint8_t* c = &dac_[vram_[i] * 3u];
    // Spreads 6 bits over 8 by repeating the top two at the bottom, so that 63 becomes 255 and 0
    // stays 0.
    for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = static_cast<uint8_t>((c[k] << 2) | (c[k] >> 4));
  }
  return rgb;
}

bool Machine::save_screen_png(const std::filesystem::path& file) const {
  std::FILE* out = std::fopen(file.string().c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  std::vector<uint8_t> rgb = screen_rgb();
  png_init_io(png, out);
  png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < 200; ++y) png_write_row(png, &rgb[static_cast<size_t>(y) * 960]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The close counts towards success, as the last buffered bytes may fail to reach the disk there.
  return std::fclose(out) == 0;
}

// ---- mouse driver -----------------------------------------------------------------------------------------

void Machine::mouse_draw() {
  // Also set in text mode, where nothing is painted; the -1 entries then make a later mouse_erase
  // change no pixel.
  mouseVisible_ = true;
  if (videoMode_ != 0x13) {
    savedUnder_.fill(-1);  // nothing drawn in text mode
    return;
  }
  savedX_ = mouseX_ / 2;
  savedY_ = mouseY_;
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const int x = savedX_ + c, y = savedY_ + r;
      int16_t& saved = savedUnder_[r * 16 + c];
      // -1 means nothing to restore; it stays for cells beyond the right or bottom edge.
      saved = -1;
      if (x >= 320 || y >= 200) continue;
      uint8_t& pixel = vram_[static_cast<size_t>(y) * 320 + x];
      // Saved before the pointer is painted over it, also where the shape leaves the pixel
      // untouched.
      saved = pixel;
      const char shape = c < 12 ? POINTER_SHAPE[r][c] : '.';
      if (shape == 'B') pixel = 0;
      if (shape == 'W') pixel = 15;
    }
  }
}

void Machine::mouse_erase() {
  {
    // Puts back the 16 by 16 block at the place where it was drawn, whatever the mouse position is
    // now. Anything the program drew there under the visible pointer is overwritten. Callers that
    // want the pointer back must note mouseVisible_ first and call mouse_draw.
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 16; ++c) {
        const int16_t saved = savedUnder_[r * 16 + c];
        if (saved >= 0) vram_[static_cast<size_t>(savedY_ + r) * 320 + savedX_ + c] = static_cast<uint8_t>(saved);
      }
    }
  }
  mouseVisible_ = false;
}

void Machine::mouse_int33(const Regs* in, Regs* out) {
  *out = *in;
  if (!mousePresent_) {
    out->ax = 0;
    return;
  }
  switch (in->ax) {
    case 0:
      if (mouseVisible_) mouse_erase();
      mouseCounter_ = -1;
      mouseX_ = pendingMouseX_ = 320;
      mouseY_ = pendingMouseY_ = 100;
      out->ax = 0xFFFF;
      out->bx = 2;
      break;
    case 1:
      // The counter never rises above 0, and the pointer shows at 0. Hides add up: from -1, one
      // more hide makes -2, and it then takes two shows to bring the pointer back.
      if (mouseCounter_ < 0) ++mouseCounter_;
      if (mouseCounter_ == 0 && !mouseVisible_) mouse_draw();
      break;
    case 2:
      if (mouseVisible_) mouse_erase();
      --mouseCounter_;
      break;
    case 3:
      out->bx = static_cast<uint16_t>(mouseButtons_);
      out->cx = static_cast<uint16_t>(mouseX_);
      out->dx = static_cast<uint16_t>(mouseY_);
      break;
    case 4: {
      const bool visible = mouseVisible_;
      if (visible) mouse_erase();
      // The pending position is set as well, so that a mouse interrupt still waiting does not move
      // the pointer back. Registers are read as signed: 0xFFFF is -1 and becomes 0.
      mouseX_ = pendingMouseX_ = std::clamp<int>(static_cast<int16_t>(in->cx), 0, 639);
      mouseY_ = pendingMouseY_ = std::clamp<int>(static_cast<int16_t>(in->dx), 0, 199);
      if (visible) mouse_draw();
      break;
    }
    default:
      break;
  }
}

void Machine::svc_int86(uint8_t intNo, const Regs* in, Regs* out, const void* esdx) {
  // A copy, so that `in` and `out` may be the same registers.
  const Regs request = *in;
  // Reading position and buttons is what a wait loop repeats, so it alone counts as a poll here.
  if (intNo == 0x33 && request.ax == 3) {
    poll_point(POLL_MOUSE);
  } else {
    service_point();
    non_poll();
  }
  if (tracing_) trace_.push_back({TraceEntry::INT_CALL, now_, intNo, request.ax, request.bx, request.cx, request.dx});
  Regs result = request;
  if (intNo == 0x10) video_int10(&request, &result, esdx);
  if (intNo == 0x33) mouse_int33(&request, &result);
  *out = result;
}

// ---- input ---------------------------------------------------------------------------------------------------

void Machine::input_mouse(int x, int y, int buttons) {
  pendingMouseX_ = std::clamp(x, 0, 639);
  pendingMouseY_ = std::clamp(y, 0, 199);
  pendingButtons_ = buttons & 3;
  mousePending_ = true;
  lastInputEvent_ = now_;
  raise_irq(2);
}

void Machine::input_scancode(uint8_t code) {
  kbController_.push_back(code);
  lastInputEvent_ = now_;
  // If the last byte is still unread, this one stays in the queue for advance_to or service_point
  // to load.
  if (port60Read_) keyboard_load_next();
}

void Machine::input_key_press(uint16_t key) {
  // A key above 0xFF is an extended one and sends the prefix first: 0x14D goes out as E0 4D when
  // pressed and E0 CD when released.
  if (key > 0xFF) input_scancode(0xE0);
  input_scancode(static_cast<uint8_t>(key & 0x7F));
}

void Machine::input_key_release(uint16_t key) {
  if (key > 0xFF) input_scancode(0xE0);
  input_scancode(static_cast<uint8_t>((key & 0x7F) | 0x80));
}

// Notes the wish to close and tells whether there was one already. The program learns of it at its
// next service call outside an interrupt handler, where service_point throws.
bool Machine::request_close() {
  const bool second = closeRequested_;
  closeRequested_ = true;
  lastInputEvent_ = now_;
  return second;
}

// ---- keyboard buffer ---------------------------------------------------------------------------------------------

int Machine::svc_kbhit() {
  poll_point(POLL_KEYBOARD);
  // The second half of an extended key still counts as a key to read.
  return kbBuffer_.empty() && pendingScan_ < 0 ? 0 : 1;
}

int Machine::svc_getch() {
  // The scan code of an extended key comes before any newer key, and without waiting.
  if (pendingScan_ >= 0) {
    service_point();
    non_poll();
    const int scan = pendingScan_;
    pendingScan_ = -1;
    return scan;
  }
  // Waits for a key as the runtime does, reading the BIOS buffer.
  while (kbBuffer_.empty()) poll_point(POLL_KEYBOARD);
  non_poll();
  const uint16_t entry = kbBuffer_.front();
  kbBuffer_.pop_front();
  const uint8_t ch = entry & 0xFF;
  // An extended key reads as 0 now and its scan code at the next read.
  if (ch == 0) pendingScan_ = entry >> 8;
  return ch;
}

// ---- random numbers -------------------------------------------------------------------------------------------

int Machine::svc_rand() {
  service_point();
  non_poll();
  // A source set from outside replaces the generator and makes svc_srand without effect; its
  // numbers are cut to 0..32767 as well.
  if (randSource_) return randSource_() & 0x7FFF;
  randState_ = randState_ * 1103515245u + 12345u;
  // Takes the higher bits of the state, as the low ones of such a generator repeat quickly. From
  // the start state 1 the first number is 16838.
  return static_cast<int>((randState_ >> 16) & 0x7FFF);
}

void Machine::svc_srand(unsigned seed) {
  service_point();
  non_poll();
  if (randSource_) return;
  randState_ = seed;
}

// ---- memory -------------------------------------------------------------------------------------------------------

void* Machine::svc_malloc(uint32_t size) {
  service_point();
  non_poll();
  ++allocations_;
  // Makes one chosen allocation fail, counted from 1 since the reset; 0 turns this off. Refused
  // requests count too.
  if (failAllocation_ != 0 && allocations_ == failAllocation_) return nullptr;
  if (heapUsed_ + size > heapBudget_) return nullptr;
  // A request for 0 bytes still gets a pointer of its own that svc_free accepts.
  void* p = std::malloc(size ? size : 1);
  if (!p) return nullptr;
  blocks_[p] = Block{size};
  heapUsed_ += size;
  return p;
}

void Machine::svc_free(void* p) {
  service_point();
  non_poll();
  if (!p) return;
  auto it = blocks_.find(p);
  if (it == blocks_.end()) return;  // not a block of this heap: leave it alone
  heapUsed_ -= it->second.size;
  blocks_.erase(it);
  std::free(p);
}

// 0 stands for a pointer that is not the start of a block here, but also for a block of size 0.
size_t Machine::block_size(const void* p) const {
  auto it = blocks_.find(p);
  return it == blocks_.end() ? 0 : it->second.size;
}

void Machine::free_all_blocks() {
  for (auto& [p, b] : blocks_) std::free(const_cast<void*>(p));
  blocks_.clear();
  heapUsed_ = 0;
}

// ---- files ----------------------------------------------------------------------------------------------------------

std::filesystem::path Machine::resolve(const char* name) const {
  std::filesystem::path exact = workFolder_ / name;
  std::error_code ec;
  if (std::filesystem::exists(exact, ec)) return exact;
  // DOS names are not case-sensitive: take a file whose name differs only in case.
  const std::string wanted = std::filesystem::path(name).filename().string();
  const std::filesystem::path folder = exact.parent_path();
  // With the error code given, a folder that cannot be opened makes the loop end at once instead
  // of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string have = entry.path().filename().string();
    if (have.size() == wanted.size() &&
        std::equal(have.begin(), have.end(), wanted.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return entry.path();
    }
  }
  // Nothing matched: the name as given, under which a file opened for writing is then created.
  return exact;
}

File* Machine::svc_fopen(const char* name, const char* mode) {
  service_point();
  non_poll();
  if (!name || !mode || !*name) return nullptr;
  // Just the first letter chooses the direction, so modes other than reading and writing, such as
  // append, are refused.
  const bool writing = mode[0] == 'w';
  if (!writing && mode[0] != 'r') return nullptr;
  const bool text = std::strchr(mode, 't') != nullptr;
  std::FILE* f = std::fopen(resolve(name).string().c_str(), writing ? "wb" : "rb");
  if (!f) return nullptr;
  File* file = new File{f, text, writing};
  openFiles_.push_back(file);
  return file;
}

int Machine::svc_fclose(File* f) {
  service_point();
  non_poll();
  // The pointer is looked up before it is used; one that is not in the list, such as null, gives
  // -1 and is left alone.
  auto it = std::find(openFiles_.begin(), openFiles_.end(), f);
  if (it == openFiles_.end()) return -1;
  openFiles_.erase(it);
  const int r = std::fclose(f->f);
  delete f;
  return r == 0 ? 0 : -1;
}

int Machine::svc_fseek(File* f, long offset, int whence) {
  service_point();
  non_poll();
  if (!f) return -1;
  // Offsets count the bytes on disk, so in a text file the '\r' of each line end counts too.
  return std::fseek(f->f, offset, whence == SEEK_FROM_END ? SEEK_END : whence == 1 ? SEEK_CUR : SEEK_SET) == 0
             ? 0
             : -1;
}

size_t Machine::svc_fread(void* dest, size_t size, size_t count, File* f) {
  service_point();
  non_poll();
  if (!f || f->writing || size == 0) return 0;
  // Binary data comes in one service call. Text goes byte by byte through svc_fgetc, which drops
  // the '\r' of line ends and charges its own call cost.
  if (!f->text) return std::fread(dest, size, count, f->f);
  auto* out = static_cast<uint8_t*>(dest);
  size_t n = 0;
  for (; n < size * count; ++n) {
    const int c = svc_fgetc(f);
    if (c < 0) break;
    out[n] = static_cast<uint8_t>(c);
  }
  // Whole items only: 10 bytes read at size 4 count as 2.
  return n / size;
}

int Machine::svc_fgetc(File* f) {
  service_point();
  non_poll();
  if (!f || f->writing) return -1;
  int c = std::getc(f->f);
  if (c == EOF) return -1;
  if (f->text && c == '\r') {
    // Looks one byte ahead: "\r\n" reads as '\n', while a lone '\r' is returned as it is and the
    // byte after it goes back.
    const int next = std::getc(f->f);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, f->f);
  }
  return c;
}

void Machine::set_write_fault(long bytes, bool crash) {
  // The number of bytes that may still be written, over all files together. 0 makes the next one
  // fail, and a negative number means no fault.
  writeFaultLeft_ = bytes;
  writeFaultCrash_ = crash;
}

int Machine::svc_fputc(int c, File* f) {
  service_point();
  non_poll();
  if (!f || !f->writing) return -1;
  const char crlf[2] = {'\r', '\n'};
  const char one = static_cast<char>(c);
  const bool newline = f->text && c == '\n';
  const char* bytes = newline ? crlf : &one;
  const size_t n = newline ? 2 : 1;
  for (size_t i = 0; i < n; ++i) {
    // Tested for each byte on disk, so the fault can fall inside a line end: with 3 bytes left,
    // "ab\n" in a text file leaves "ab\r".
    if (writeFaultLeft_ == 0) {
      if (writeFaultCrash_) {
        // The power goes: what reached the disk stays, the program is gone.
        std::fflush(f->f);
        throw ProgramExit{STATUS_CRASHED};
      }
      return -1;
    }
    if (std::putc(bytes[i], f->f) == EOF) return -1;
    if (writeFaultLeft_ > 0) --writeFaultLeft_;
  }
  // Masked so that byte 0xFF returns 255 and not the -1 of a failure.
  return c & 0xFF;
}

int Machine::svc_fwrite_text(File* f, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Through svc_fputc, so line ends, call costs and the write fault apply to each character.
    // After a failure the characters before it remain written.
    if (svc_fputc(static_cast<unsigned char>(text[i]), f) < 0) return -1;
  }
  return static_cast<int>(n);
}

int Machine::svc_fflush(File* f) {
  service_point();
  non_poll();
  if (!f) return -1;
  return std::fflush(f->f) == 0 ? 0 : -1;
}

int Machine::svc_rename(const char* from, const char* to) {
  service_point();
  non_poll();
  std::error_code ec;
  // Both names go through resolve, so `to` may take the spelling of a file that is already there
  // in other case.
  std::filesystem::rename(resolve(from), resolve(to), ec);
  return ec ? -1 : 0;
}

int Machine::svc_remove(const char* name) {
  service_point();
  non_poll();
  std::error_code ec;
  // A file that does not exist also gives -1.
  return std::filesystem::remove(resolve(name), ec) ? 0 : -1;
}

// ---- console ----------------------------------------------------------------------------------------------------------

void Machine::svc_console(const char* text, size_t n, bool error) {
  service_point();
  non_poll();
  (error ? consoleErr_ : console_).append(text, n);
  // The host gets the same bytes that were just kept, so the text can be read back later whatever
  // the host does with it.
  on_console(text, n, error);
}

}  // namespace pc
