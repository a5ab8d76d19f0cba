#include "platform/sdl/quiet_stderr.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace pc {

QuietStderr::QuietStderr(bool keep) {
  std::fflush(stderr);
  saved_ = ::dup(2);
  if (saved_ < 0) return;
  int sink = -1;
  int ends[2];
  // Non-blocking: a library that writes more than the pipe holds loses the rest instead of
  // waiting for a reader.
  if (keep && ::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
    keptFd_ = ends[0];
    sink = ends[1];
  } else {
    sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  if (sink >= 0) {
    ::dup2(sink, 2);
    ::close(sink);
  }
}

QuietStderr::~QuietStderr() {
  if (saved_ >= 0) {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  if (keptFd_ >= 0) ::close(keptFd_);
}

std::string QuietStderr::kept() {
  std::string text;
  if (keptFd_ < 0) return text;
  std::fflush(stderr);
  char buf[512];
  for (ssize_t n; (n = ::read(keptFd_, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  return text;
}

}  // namespace pc
