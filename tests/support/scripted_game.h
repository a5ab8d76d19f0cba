// One whole game for the headless host, as a script: the intro with its music for 3 s and Esc,
// then three rounds of a coin, five bets and a spin, a collect, both pages, and quit. The same
// script is fingerprinted by the tests and timed by the benchmarks.
#pragma once

#include <functional>

#include "platform/headless_host.h"

namespace gametest {

using Snapshot = std::function<void(pc::HeadlessHost&)>;

// Puts the script on the machine; `snap` is called at the fixed points where a test looks at the
// screen. Without the intro (the program started with /G) the script begins at the machine.
void script_whole_game(pc::HeadlessHost& m, const Snapshot& snap, bool withIntro = true);

}  // namespace gametest
