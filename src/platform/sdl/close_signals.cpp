#include "platform/sdl/close_signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

namespace pc {

namespace {

// Seconds after a forced close at which the process ends whatever the program is doing.
constexpr unsigned FORCED_CLOSE_ALARM_S = 3;

std::atomic<int> closeRequests{0};
std::atomic<bool> signalPending{false};
std::atomic<bool> closeForced{false};
std::atomic<int64_t> forcedAtMs{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<int64_t>::is_always_lock_free);

// The steady clock in milliseconds (clock_gettime may be called from a signal handler).
int64_t steady_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void force() {
  if (closeForced.exchange(true)) return;
  forcedAtMs.store(steady_ms());
  alarm(FORCED_CLOSE_ALARM_S);
}

// Whether this was the first request.
bool count() {
  if (closeRequests.fetch_add(1) == 0) return true;
  force();
  return false;
}

void on_signal(int) {
  if (count()) signalPending.store(true);
}

void on_alarm(int) {
  if (closeForced.load()) std::_Exit(STATUS_FORCED_CLOSE);
}

}  // namespace

void CloseSignals::install() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sa.sa_handler = on_alarm;
  sigaction(SIGALRM, &sa, nullptr);
}

void CloseSignals::reset() {
  closeRequests.store(0);
  signalPending.store(false);
}

bool CloseSignals::take_signal() {
  return signalPending.load(std::memory_order_relaxed) && signalPending.exchange(false);
}

bool CloseSignals::count_request() { return count(); }

bool CloseSignals::forced() { return closeForced.load(std::memory_order_relaxed); }

int64_t CloseSignals::forced_ms_ago() { return steady_ms() - forcedAtMs.load(); }

}  // namespace pc
