#include "platform/virtual_pc.h"

#include <stdexcept>

#include "platform/pc/font8x8.h"

namespace pc {

namespace {
VirtualPc* currentPc = nullptr;
Host noHost;

// Marks a service call's own step for as long as it lives.
class ServiceStep {
 public:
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

VirtualPc::VirtualPc() : VirtualPc(noHost) {}

VirtualPc::VirtualPc(Host& host) : host_(host) {
  pit_.on_channel2_change([this] { speaker_.channel2_changed(); });
  vga_.on_mode_set([this](uint8_t mode) {
    mouse_.mode_changed();
    host_.video_mode(*this, mode);
  });
  pic_.attach(IRQ_CASCADE, [this] { mouse_.hardware_interrupt(); });
  scheduler_.set_host_events(&hostEvents_);
  route(PORT_PIC_COMMAND, PORT_PIC_MASK, pic_);
  route(PORT_PIT_CHANNEL0, PORT_PIT_MODE, pit_);
  route(PORT_KEYBOARD_DATA, PORT_KEYBOARD_DATA, keyboard_);
  route(PORT_SPEAKER_GATE, PORT_SPEAKER_GATE, speaker_);
  route(PORT_DAC_READ_INDEX, PORT_DAC_DATA, vga_);
  services_[INT_VIDEO] = &vga_;
  services_[INT_MOUSE] = &mouse_;
  previous_ = currentPc;
  currentPc = this;
  reset();
}

VirtualPc::~VirtualPc() {
  files_.close_all();
  heap_.free_all();
  currentPc = previous_;
}

VirtualPc& VirtualPc::current() {
  if (!currentPc) throw std::logic_error("no virtual PC is running");
  return *currentPc;
}

void VirtualPc::route(uint16_t first, uint16_t last, PortDevice& device) {
  for (uint16_t port = first; port <= last; ++port) ports_[port] = &device;
}

void VirtualPc::reset() {
  heap_.reset();
  scheduler_.reset();
  pit_.reset();
  speaker_.reset();
  pic_.reset();
  pic_.set_vector(VECTOR_TIMER, FarVector{&VirtualPc::bios_timer_interrupt, nullptr});
  pic_.set_vector(VECTOR_KEYBOARD, FarVector{&VirtualPc::bios_keyboard_interrupt, nullptr});
  pic_.set_vector(VECTOR_FONT_8X8, FarVector{nullptr, BIOS_FONT_8X8});
  keyboard_.reset();
  vga_.reset();
  mouse_.reset();
  runtime_.reset();
  closeRequested_ = false;
  closeThrown_ = false;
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

void VirtualPc::service_point() {
  scheduler_.charge_call();
  if (pic_.in_interrupt()) return;
  keyboard_.load_next_if_read();
  {
    ServiceStep step(atServiceCall_);
    scheduler_.advance_to(scheduler_.now());
    host_.service_call(*this);
  }
  if (closeRequested_ && !closeThrown_) {
    closeThrown_ = true;
    throw CloseRequest{};
  }
}

void VirtualPc::poll_point(PollKind kind) {
  service_point();
  if (pic_.in_interrupt()) return;
  if (scheduler_.count_poll(kind)) host_.idle(*this, scheduler_.next_event_time());
}

VirtualPc& VirtualPc::enter(Call kind) {
  VirtualPc& pc = current();
  switch (kind) {
    case Call::OTHER:
      pc.service_point();
      pc.scheduler_.count_other_call();
      break;
    case Call::POLL_CLOCK: pc.poll_point(POLL_CLOCK); break;
    case Call::POLL_KEYBOARD: pc.poll_point(POLL_KEYBOARD); break;
    case Call::POLL_MOUSE: pc.poll_point(POLL_MOUSE); break;
    case Call::POLL_PORT60: pc.poll_point(POLL_PORT60); break;
    case Call::POLL_IDLE: pc.poll_point(POLL_IDLE); break;
  }
  return pc;
}

// ---- routing ----------------------------------------------------------------------------------------

void VirtualPc::port_out(uint16_t port, uint8_t value) {
  if (port < PORT_COUNT && ports_[port]) ports_[port]->port_out(port, value);
}

uint8_t VirtualPc::port_in(uint16_t port) {
  return port < PORT_COUNT && ports_[port] ? ports_[port]->port_in(port) : 0xFF;
}

void VirtualPc::software_interrupt(uint8_t n, const Regs& in, Regs& out, const void* esdx) {
  Regs result = in;
  if (services_[n]) services_[n]->call(in, result, esdx);
  out = result;
}

void VirtualPc::wait(uint16_t ms) {
  if (ms == 0) {
    scheduler_.charge_call();  // the short pause
    return;
  }
  host_.wait_until(*this, now() + clocks_from_ms(ms));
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
  mouse_.report(x, y, buttons);
  scheduler_.note_input_event();
  pic_.raise(IRQ_CASCADE);
}

void VirtualPc::input_scancode(uint8_t code) {
  observe({Input::SCANCODE, 0, 0, 0, code});
  receive_scancode(code);
}

void VirtualPc::receive_scancode(uint8_t code) {
  scheduler_.note_input_event();
  keyboard_.receive(code);
}

void VirtualPc::input_key_press(uint16_t key) {
  observe({Input::KEY_PRESS, 0, 0, 0, key});
  if (is_extended(key)) receive_scancode(SCAN_EXTENDED);
  receive_scancode(static_cast<uint8_t>(key & 0x7F));
}

void VirtualPc::input_key_release(uint16_t key) {
  observe({Input::KEY_RELEASE, 0, 0, 0, key});
  if (is_extended(key)) receive_scancode(SCAN_EXTENDED);
  receive_scancode(static_cast<uint8_t>((key & 0x7F) | SCAN_BREAK));
}

bool VirtualPc::request_close() {
  observe({Input::CLOSE, 0, 0, 0, 0});
  const bool second = closeRequested_;
  closeRequested_ = true;
  scheduler_.note_input_event();
  return second;
}

}  // namespace pc
