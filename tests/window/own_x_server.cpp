#include "own_x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

namespace {

// A counted field of an authority entry: its length (16 bits, high byte first), then its bytes.
void put_field(std::string& out, const std::string& bytes) {
  out += static_cast<char>(bytes.size() >> 8);
  out += static_cast<char>(bytes.size() & 0xFF);
  out += bytes;
}

}  // namespace

bool make_x_authority(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  std::random_device random;
  std::string cookie;
  for (int i = 0; i < 16; ++i) cookie += static_cast<char>(random() & 0xFF);
  // One entry for any host and any display number (the family "wild", no address, no number):
  // the server takes the cookie from it, and a client finds it whatever number the server got.
  std::string entry = {'\xFF', '\xFF'};
  put_field(entry, "");
  put_field(entry, "");
  put_field(entry, "MIT-MAGIC-COOKIE-1");
  put_field(entry, cookie);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
  return ::close(fd) == 0 && written;
}

OwnXServer::OwnXServer(const std::string& authority) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int number = ::dup(fds[1]);  // without close-on-exec: the server writes its number there
    const std::string fd = std::to_string(number);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (authority.empty()) {
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
    } else {
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-auth", authority.c_str(), "-screen", "0",
               "1280x1024x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  ::close(fds[1]);
  // The server writes its display number once it accepts clients (end of file: it failed).
  std::string number;
  char c;
  while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

OwnXServer::~OwnXServer() { kill(); }

void OwnXServer::kill() {
  if (pid_ <= 0) return;
  // SIGTERM, as a server ends with its session: it then removes its socket.
  ::kill(pid_, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::waitpid(pid_, nullptr, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}
