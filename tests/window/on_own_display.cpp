// Runs a command on an X server of its own (see own_x_server.h), with DISPLAY and XAUTHORITY
// naming it, then ends the server. Exits with the command's status; 1 when no server started.
//
// Usage: on_own_display COMMAND [ARGUMENT...]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "own_x_server.h"

namespace {

pid_t command = -1;

// A request to end (ctest's time limit, Ctrl+C) goes to the command; the server ends after it.
void pass_on(int signal) {
  if (command > 0) ::kill(command, signal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: on_own_display COMMAND [ARGUMENT...]\n");
    return 2;
  }
  std::string folder = (std::filesystem::temp_directory_path() / "on_own_display.XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    std::perror("on_own_display: a folder for the X authority");
    return 1;
  }
  const std::string authority = folder + "/Xauthority";
  int status = 1;
  if (!make_x_authority(authority)) {
    std::perror("on_own_display: the X authority");
  } else {
    OwnXServer server(authority);
    if (server.display().empty()) {
      std::fprintf(stderr, "on_own_display: Xvfb did not start\n");
    } else {
      ::setenv("DISPLAY", server.display().c_str(), 1);
      ::setenv("XAUTHORITY", authority.c_str(), 1);
      ::signal(SIGTERM, pass_on);
      ::signal(SIGINT, pass_on);
      command = ::fork();
      if (command == 0) {
        ::execvp(argv[1], argv + 1);
        std::perror("on_own_display: the command");
        ::_exit(127);
      }
      int result = 0;
      while (command > 0 && ::waitpid(command, &result, 0) < 0 && errno == EINTR) {
      }
      status = command < 0 ? 1 : WIFEXITED(result) ? WEXITSTATUS(result) : 128 + WTERMSIG(result);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return status;
}
