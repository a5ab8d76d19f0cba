// The game for players: the program on the window machine, in the current folder.
#include <filesystem>
#include <string>
#include <vector>

#include "game/main.h"
#include "platform/sdl/window_machine.h"

int main(int argc, char** argv) {
  pc::WindowMachine::install_signal_handlers();
  pc::WindowMachine machine;
  std::error_code ec;
  machine.pc().files().set_working_folder(std::filesystem::current_path(ec));
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return machine.run_program(karmu_main, args);
}
