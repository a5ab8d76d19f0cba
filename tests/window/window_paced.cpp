// The paced program on the window host. Its text goes to standard output; the input the
// virtual PC received, with its moments, to "input.log" in the working folder at the end.
#include <filesystem>
#include <fstream>

#include "paced_program.h"
#include "platform/sdl/window_host.h"

int main(int argc, char** argv) {
  pc::WindowHost::install_signal_handlers();
  pc::WindowHost window;
  window.pc().files().set_working_folder(std::filesystem::current_path());
  std::vector<pc::InputQueue::Delivery> log;
  window.log_input(&log);
  const int status = window.run_program(paced_program_main, std::vector<std::string>(argv + 1, argv + argc));
  std::ofstream("input.log") << input_log_text(log);
  return status;
}
