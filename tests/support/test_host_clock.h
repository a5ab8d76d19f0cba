// A host clock of the test's own for the pacer: it stands still until the test moves it.
#pragma once

#include <chrono>

#include "platform/realtime/pacer.h"

namespace {

using Time = pc::Pacer::HostClock::time_point;

const Time START = Time{} + std::chrono::hours(1);
Time hostNow = START;
Time test_clock() { return hostNow; }

}  // namespace
