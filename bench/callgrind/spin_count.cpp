// A fixed number of spin_bench's spins, for counting their instructions under callgrind
// (callgrind_spins.sh collects only inside run_spins, so the set-up drops out).
// Usage: spin_count SPINS
#include <cstdio>
#include <cstdlib>

#include "make_assets/assets.h"
#include "spin_machine.h"

namespace {

// Not inlined: callgrind collects from its entry to its return.
[[gnu::noinline]] int run_spins(pc::HeadlessHost& m, unsigned long spins) {
  int wins = 0;
  for (unsigned long i = 0; i < spins; ++i) wins += spinbench::spin_once(m);
  return wins;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long spins = argc == 2 ? std::strtoul(argv[1], &end, 10) : 0;
  if (argc != 2 || end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "usage: spin_count SPINS\n");
    return 2;
  }
  TestFolder folder;
  if (art::write_game_assets(folder.path()) != 0) {
    std::fprintf(stderr, "spin_count: the game files could not be written\n");
    return 1;
  }
  pc::HeadlessHost m;
  spinbench::set_up_machine(m, folder);
  const int wins = run_spins(m, spins);
  std::printf("%lu spins, %d paying, virtual time %llu\n", spins, wins, static_cast<unsigned long long>(m.now()));
  return 0;
}
