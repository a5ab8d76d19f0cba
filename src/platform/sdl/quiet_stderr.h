// Standard error silenced for a moment: the sound and video libraries print a line for every
// driver they probe and do not find, and the window host says in one line what went wrong.
// What was printed meanwhile may be kept, for a library that tells its reason only there (Xlib
// prints an X server's refusal).
#pragma once

#include <string>

namespace pc {

// Standard error goes nowhere for as long as this lives; with `keep`, into a pipe whose text
// (up to a pipe's worth) kept() returns.
class QuietStderr {
 public:
  explicit QuietStderr(bool keep = false);
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  // What was written to standard error so far (empty without `keep`).
  std::string kept();

 private:
  int saved_ = -1;
  int keptFd_ = -1;  // the pipe's reading end
};

}  // namespace pc
