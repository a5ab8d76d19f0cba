// The exit statuses of the port's own (the game's are 0, 1, 2 and 4): what the window host ends
// with, and what --help and the manual list.
#pragma once

namespace pc {

// A run that could not open its window.
constexpr int STATUS_NO_DISPLAY = 3;
// The process, when the player asks a second time to close (as a shell reports Ctrl+C).
constexpr int STATUS_FORCED_CLOSE = 130;

}  // namespace pc
