// Standard error silenced for a moment: the sound and video libraries print a line for every
// driver they probe and do not find, and the window host says in one line what went wrong.
#pragma once

namespace pc {

// Standard error goes nowhere for as long as this lives.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace pc
