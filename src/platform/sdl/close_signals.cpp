#include "platform/sdl/close_signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace pc {

namespace {

std::atomic<int> closeRequests{0};
std::atomic<bool> signalPending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void on_signal(int) {
  if (closeRequests.fetch_add(1) >= 1) std::_Exit(CloseSignals::STATUS_FORCED_CLOSE);
  signalPending.store(true);
}

}  // namespace

void CloseSignals::install() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

void CloseSignals::reset() {
  closeRequests.store(0);
  signalPending.store(false);
}

bool CloseSignals::take_signal() { return signalPending.load(std::memory_order_relaxed) && signalPending.exchange(false); }

void CloseSignals::count_request() {
  if (closeRequests.fetch_add(1) >= 1) std::_Exit(STATUS_FORCED_CLOSE);
}

}  // namespace pc
