// Requests to close that come from outside the program: the window's close button, Ctrl+C and
// SIGTERM. The first asks the running program to end its own way; a second one ends the process
// at once with STATUS_FORCED_CLOSE.
//
// The requests are counted for the whole process (signals know no machine). The signal handler
// only counts and raises a flag; the machine turns the flag into the program's close request at
// its next service call.
#pragma once

namespace pc {

class CloseSignals {
 public:
  static constexpr int STATUS_FORCED_CLOSE = 130;

  // Handlers for SIGINT and SIGTERM.
  static void install();
  // A new run: no request yet.
  static void reset();
  // A signal asked to close since the last call.
  static bool take_signal();
  // The player asked to close (the window's button); a second request ends the process.
  static void count_request();
};

}  // namespace pc
