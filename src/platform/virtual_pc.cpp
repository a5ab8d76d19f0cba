/*
 * Joins the devices into one machine and drives it from both sides. The constructor links device
 * callbacks, event sources, ports and interrupt services, then puts everything in its starting
 * state through reset(). Program calls arrive through the guard and may reach own_step(), which
 * runs due events and lets the host act; input calls report to the observer, change a device and
 * end the scheduler's quiet time so that the next call looks again. The two close flags tie these
 * sides together: request_close() sets one, and the throw sets the other so that the program gets
 * the exception once per run.
 */
#include "platform/virtual_pc.h"

#include <stdexcept>

#include "platform/pc.h"
#include "platform/pc/font8x8.h"

namespace pc {

namespace {
Host noHost;

// Marks a service call's own step for as long as it lives.
class ServiceStep {
 public:
  // Keeps the earlier value instead of assuming false, so a nested step does not clear the flag of
  // the outer one, and an exception leaving the step restores it too.
  explicit ServiceStep(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~ServiceStep() { flag_ = was_; }
  ServiceStep(const ServiceStep&) = delete;
  ServiceStep& operator=(const ServiceStep&) = delete;

 private:
  bool& flag_;
  bool was_;
};
}  // namespace

void Host::idle(VirtualPc& pc, Clocks next) { pc.advance_to(next); }
void Host::wait_until(VirtualPc& pc, Clocks t) { pc.advance_to(t); }

void Host::set_next_event(Clocks t) {
  // Stored even while no PC is served; HostEvents asks the host for its bound when it is
  // constructed.
  nextEvent_ = t;
  if (!served_) return;
  served_->hostEvents_.moved();
  served_->scheduler().end_quiet_time();
}

void Host::set_sees_every_call(bool sees) {
  seesEveryCall_ = sees;
  if (served_) served_->update_step_every_call();
}

VirtualPc::VirtualPc() : VirtualPc(noHost) {}

VirtualPc::VirtualPc(Host& host) : host_(host) {
  pit_.on_channel2_change([this] { speaker_.channel2_changed(); });
  vga_.on_mode_set([this](uint8_t mode) {
    mouse_.mode_changed();
    host_.video_mode(*this, mode);
  });
  pic_.attach(IRQ_CASCADE, [this] { mouse_.hardware_interrupt(); });
  // The timer's interrupts before the host's events due at the same moment; after every event the
  // requests are delivered, then the keyboard controller passes on its next scan code.
  scheduler_.add_source(pit_);
  scheduler_.add_source(hostEvents_);
  scheduler_.add_source(pic_);
  scheduler_.add_source(keyboard_);
  // A host points to one PC at a time, so a later PC built on the same host takes over its
  // notifications.
  host_.served_ = this;
  route(PORT_PIC_COMMAND, PORT_PIC_MASK, pic_, Timing::MAY_CHANGE);
  route(PORT_PIT_CHANNEL0, PORT_PIT_MODE, pit_, Timing::MAY_CHANGE);
  route(PORT_KEYBOARD_DATA, PORT_KEYBOARD_DATA, keyboard_, Timing::MAY_CHANGE);
  route(PORT_SPEAKER_GATE, PORT_SPEAKER_GATE, speaker_, Timing::MAY_CHANGE);
  // The DAC's ports, the busiest by far.
  route_to_vga(PORT_DAC_READ_INDEX, PORT_DAC_DATA);
  services_[INT_VIDEO] = &vga_;
  services_[INT_MOUSE] = &mouse_;
  files_.on_note([this](const std::string& line) {
    const std::string text = line + "\n";
    console(text.data(), text.size(), true);
  });
  // Live PCs form a chain through previous_, which the destructor unwinds by one link; they must
  // therefore be destroyed in the reverse order of construction.
  previous_ = current_;
  current_ = this;
  reset();
}

VirtualPc::~VirtualPc() {
  // A newer PC may have taken over the host, and its link must survive.
  if (host_.served_ == this) host_.served_ = nullptr;
  files_.close_all();
  heap_.free_all();
  current_ = previous_;
}

void VirtualPc::no_virtual_pc() { throw std::logic_error("no virtual PC is running"); }

// Both ends are included, and last must be below PORT_COUNT because the table is indexed
// unchecked. A later route replaces an earlier one for the same port.
void VirtualPc::route(uint16_t first, uint16_t last, PortDevice& device, Timing timing) {
  for (uint16_t port = first; port <= last; ++port) {
    ports_[port] = Route{&device, Reach::DEVICE, timing == Timing::MAY_CHANGE};
  }
}

void VirtualPc::route_to_vga(uint16_t first, uint16_t last) {
  for (uint16_t port = first; port <= last; ++port) ports_[port] = Route{&vga_, Reach::VGA, false};
}

void VirtualPc::reset() {
  heap_.reset();
  scheduler_.reset();
  pit_.reset();
  speaker_.reset();
  pic_.reset();
  pic_.set_vector(VECTOR_TIMER, FarVector{&VirtualPc::bios_timer_interrupt, nullptr});
  pic_.set_vector(VECTOR_KEYBOARD, FarVector{&VirtualPc::bios_keyboard_interrupt, nullptr});
  // This vector carries a data pointer and no handler: the program reads the font through it.
  pic_.set_vector(VECTOR_FONT_8X8, FarVector{nullptr, BIOS_FONT_8X8});
  keyboard_.reset();
  vga_.reset();
  mouse_.reset();
  runtime_.reset();
  closeRequested_ = false;
  closeThrown_ = false;
  // Must follow the clearing of both close flags, from which it computes its answer.
  update_step_every_call();
  trace_.clear();
  regsIn = Regs{};
  regsOut = Regs{};
}

int VirtualPc::run_program(int (*entry)(int, char**), const std::vector<std::string>& args) {
  reset();
  std::vector<std::string> words;
  words.push_back("KARMU.EXE");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must not grow from here on. Two arguments
  // give an argc of 3 and four entries in argv, the last one null.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int status;
  try {
    status = entry(static_cast<int>(words.size()), argv.data());
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  pic_.abandon_interrupt();
  files_.close_all();  // as DOS closes them: what was written reaches the disk
  heap_.free_all();
  return status;
}

// ---- the guard ------------------------------------------------------------------------------------

void VirtualPc::own_step() {
  // The order matters: the keyboard's next code is loaded before events run, and the host comes
  // last, seeing their results. Advancing to the present moment adds no time but runs what is due.
  // A close request the host makes here is thrown by service_point() in this same call.
  ServiceStep step(atServiceCall_);
  keyboard_.load_next_if_read();
  scheduler_.advance_to(scheduler_.now());
  if (host_.sees_every_call()) host_.service_call(*this);
}

void VirtualPc::throw_close_request() {
  // Set before the throw, so service calls made while the program unwinds do not throw again.
  closeThrown_ = true;
  update_step_every_call();
  throw CloseRequest{};
}

// ---- routing ----------------------------------------------------------------------------------------

void VirtualPc::software_interrupt(uint8_t n, const Regs& in, Regs& out, const void* esdx) {
  // Starting from the input registers means those a service leaves alone, or all of them when no
  // service is installed, come back unchanged. The separate copy also lets in and out be the same
  // object.
  Regs result = in;
  if (services_[n]) services_[n]->call(in, result, esdx);
  out = result;
}

void VirtualPc::console(const char* text, size_t n, bool error) {
  runtime_.write_console(text, n, error);
  host_.console(text, n, error);
}

// ---- the BIOS handlers ---------------------------------------------------------------------------------

void VirtualPc::bios_timer_interrupt() {
  VirtualPc& pc = current();
  pc.runtime_.count_tick();
  pc.pic_.end_of_interrupt(IRQ_TIMER);
}

void VirtualPc::bios_keyboard_interrupt() { current().keyboard_.bios_interrupt(); }

// ---- input ---------------------------------------------------------------------------------------------

void VirtualPc::input_mouse(int x, int y, int buttons) {
  observe({Input::MOUSE, x, y, buttons, 0});
  // The new position is reported before the interrupt is raised, so a handler finds it in place.
  mouse_.report(x, y, buttons);
  scheduler_.note_input_event();
  pic_.raise(IRQ_CASCADE);
  scheduler_.end_quiet_time();
}

void VirtualPc::input_scancode(uint8_t code) {
  observe({Input::SCANCODE, 0, 0, 0, code});
  receive_scancode(code);
}

// Shared path without observe(): a key press that sends two codes still reaches the observer as
// one KEY_PRESS, with no SCANCODE entries beside it.
void VirtualPc::receive_scancode(uint8_t code) {
  scheduler_.note_input_event();
  keyboard_.receive(code);
  scheduler_.end_quiet_time();
}

void VirtualPc::input_key_press(uint16_t key) {
  observe({Input::KEY_PRESS, 0, 0, 0, key});
  if (is_extended(key)) receive_scancode(SCAN_EXTENDED);
  receive_scancode(static_cast<uint8_t>(key & 0x7F));
}

void VirtualPc::input_key_release(uint16_t key) {
  observe({Input::KEY_RELEASE, 0, 0, 0, key});
  if (is_extended(key)) receive_scancode(SCAN_EXTENDED);
  // For key 0xE048 the prefix goes first, then 0x48 with the break bit 7 set, which is 0xC8; the
  // press sends plain 0x48.
  receive_scancode(static_cast<uint8_t>((key & 0x7F) | SCAN_BREAK));
}

bool VirtualPc::request_close() {
  observe({Input::CLOSE, 0, 0, 0, 0});
  // Read before the flag is set, so the first request returns false and later ones true until
  // reset(), even after the exception has been thrown.
  const bool second = closeRequested_;
  closeRequested_ = true;
  update_step_every_call();
  scheduler_.note_input_event();
  return second;
}

}  // namespace pc
