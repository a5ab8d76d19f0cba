// A fixed number of the service calls service_call_bench times, for counting instructions under
// callgrind: callgrind_service_calls.sh runs it at two lengths and divides the difference, so
// the start-up's cost drops out. Usage: service_call_count idle|clock CALLS
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/headless_host.h"
#include "platform/pc.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "idle") != 0 && std::strcmp(argv[1], "clock") != 0)) {
    std::fprintf(stderr, "usage: service_call_count idle|clock CALLS\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long long calls = std::strtoull(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0') {
    std::fprintf(stderr, "service_call_count: not a number of calls: %s\n", argv[2]);
    return 2;
  }
  pc::HeadlessHost m;
  m.set_time_limit(UINT64_MAX);
  // The clocks read are summed and printed, so that no read can be left out.
  int64_t sum = 0;
  if (argv[1][0] == 'i') {
    for (unsigned long long i = 0; i < calls; ++i) pc::idle();
  } else {
    for (unsigned long long i = 0; i < calls; ++i) sum += pc::clock();
  }
  std::printf("%llu calls, virtual time %llu, clock sum %lld\n", calls,
              static_cast<unsigned long long>(m.now()), static_cast<long long>(sum));
  return 0;
}
