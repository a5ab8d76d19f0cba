// The tool's threads: how many it may use (--workers), and a loop spread over them.
#pragma once

#include <algorithm>
#include <future>
#include <vector>

namespace par {

// The threads and worker processes the tool may use; the processors it may run on unless set.
int worker_limit();
void set_worker_limit(int workers);

// Runs job(i) for i = 0..n-1 on up to worker_limit() threads; returns the results in order.
template <typename Job>
auto parallel_map(int n, Job job) -> std::vector<decltype(job(0))> {
  using Result = decltype(job(0));
  const int threads = std::max(1, std::min(n, worker_limit()));
  std::vector<std::future<std::vector<std::pair<int, Result>>>> parts;
  for (int t = 0; t < threads; ++t) {
    parts.push_back(std::async(std::launch::async, [=] {
      std::vector<std::pair<int, Result>> done;
      for (int i = t; i < n; i += threads) done.emplace_back(i, job(i));
      return done;
    }));
  }
  std::vector<Result> results(static_cast<size_t>(std::max(0, n)));
  for (auto& part : parts)
    for (auto& [i, r] : part.get()) results[i] = std::move(r);
  return results;
}

}  // namespace par
