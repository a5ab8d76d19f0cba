// Requests to close that come from outside the program: the window's close button, Ctrl+C,
// SIGTERM and SIGHUP (the terminal closed, a logout). The first asks the running program to end
// its own way; a second one ends the process with STATUS_FORCED_CLOSE, as soon as the host
// gets to it (it lets a file being written be finished first, for a moment at most).
//
// The requests are counted for the whole process (signals know no host). The signal handler
// only counts and raises flags; the host turns them into the program's close request, or the
// end of the process, at its next service call. Should the program not get there, an alarm ends
// the process a little later.
#pragma once

#include <cstdint>

#include "platform/port/exit_statuses.h"

namespace pc {

class CloseSignals {
 public:
  // Handlers for SIGINT, SIGTERM and SIGHUP.
  static void install();
  // A new run: no request yet.
  static void reset();
  // A first request by signal came since the last call.
  static bool take_signal();
  // The player asked to close (the window's button, a lost display). True for the first request;
  // a second one makes the close forced.
  static bool count_request();
  // A second request came: the process is to end.
  static bool forced();
  // Milliseconds since the second request.
  static int64_t forced_ms_ago();
};

}  // namespace pc
