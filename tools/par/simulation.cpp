/*
 * Plays the game's own code in forked worker processes and checks it against the fast model. With
 * the program's generator, simulate first runs the whole sequence on FastSpin, noting the state at
 * the start of each share and the result expected of each spin. Each worker then plays its share
 * from that state and writes its records into shared memory, so the shares join into one
 * continuous run. With the ideal generator there is no such check, and each worker draws from its
 * own stream.
 */
#include "par/simulation.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "par/fast_spin.h"
#include "par/game_spinner.h"
#include "par/parallel.h"

namespace par {

namespace {

// Shared with the workers: where each share ended, and whether it was played to the end.
struct ShareEnd {
  uint32_t generatorState;
  Stops stops;
  // An anonymous mapping starts zero-filled, so this stays 0 unless the worker reaches the end of
  // its share.
  int done;
};

// An anonymous block that forked workers write and the parent reads.
class SharedBlock {
 public:
  // mmap refuses a length of 0, so an empty block still takes one byte.
  explicit SharedBlock(size_t bytes) : bytes_(bytes == 0 ? 1 : bytes) {
    // MAP_SHARED is what lets the parent see the workers' writes; ordinary memory is copied on
    // write after a fork.
    data_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (data_ == MAP_FAILED) throw std::runtime_error("no shared memory for the workers");
  }
  ~SharedBlock() { munmap(data_, bytes_); }
  // Not copyable, since two owners would unmap the same block twice.
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;
  template <typename T>
  T* as() {
    return static_cast<T*>(data_);
  }

 private:
  size_t bytes_;
  void* data_;
};

// The system counts only children that have ended and been waited for, so the caller takes a
// reading before the forks and another after the last waitpid.
double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Everything is narrowed to a byte, so the win and the stops must stay within 0-255.
SpinRecord record_of(int win, const Stops& s) {
  return SpinRecord{static_cast<uint8_t>(win),
                    {static_cast<uint8_t>(s.p[0]), static_cast<uint8_t>(s.p[1]), static_cast<uint8_t>(s.p[2])}};
}

bool same(const SpinRecord& a, const SpinRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A worker's share: spins [first, first + count) from `start`.
void play_share(const SimulationPlan& plan, int worker, const RunState& start, int64_t first, int64_t count,
                SpinRecord* records, ShareEnd* end) {
  GameSpinner game;
  if (plan.ideal) {
    // The seed fills the upper 32 bits and the worker's number the lower, so no two workers get
    // the same value: seed 1 and worker 2 give 0x100000002.
    game.use_ideal_generator(static_cast<uint64_t>(plan.seed) << 32 | static_cast<uint32_t>(worker));
  } else {
    game.use_program_generator(start.generator.state);
  }
  game.set_stops(start.stops);
  for (int64_t i = 0; i < count; ++i) {
    const int win = game.spin(plan.lineSet);
    records[first + i] = record_of(win, game.stops());
  }
  end->generatorState = game.program_generator_state();
  end->stops = game.stops();
  // Set last, once the records and the end state are in place.
  end->done = 1;
}

}  // namespace

int available_workers() {
  // Counts the CPUs this process is allowed to run on, which can be fewer than the machine has; if
  // that can't be read, one worker is used.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

namespace {
int workerLimit = 0;
}  // namespace

int worker_limit() { return workerLimit > 0 ? workerLimit : available_workers(); }
void set_worker_limit(int workers) { workerLimit = workers; }

SimulationRun simulate(const ReelModel& m, int holdBackDivisor, const SimulationPlan& plan) {
  if (plan.spins <= 0 || plan.workers <= 0) throw std::invalid_argument("no spins or no workers");
  SimulationRun run;
  // No more workers than spins, so each share has at least one.
  run.workers = static_cast<int>(std::min<int64_t>(plan.workers, plan.spins));
  const int64_t share = plan.spins / run.workers;
  auto first_of = [&](int w) { return w * share; };
  // The last worker takes the remainder: 10 spins over 3 workers make shares of 3, 3 and 4,
  // starting at 0, 3 and 6.
  auto count_of = [&](int w) { return w == run.workers - 1 ? plan.spins - first_of(w) : share; };

  // The fast model's run: where each share starts, and what every spin should give.
  std::vector<RunState> starts(run.workers, start_up_state(plan.seed, m.positions));
  std::vector<SpinRecord> expected;
  if (!plan.ideal) {
    const FastSpin fast(m, holdBackDivisor, plan.lineSet);
    RunState s = starts[0];
    expected.reserve(plan.spins);
    for (int w = 0; w < run.workers; ++w) {
      // Saved before the share is played, so that worker w can begin in the middle of the
      // sequence.
      starts[w] = s;
      for (int64_t i = 0; i < count_of(w); ++i) {
        const int win = fast.spin(s);
        expected.push_back(record_of(win, s.stops));
      }
    }
    // Makes starts one longer than the number of workers, so starts[w + 1] below is valid for the
    // last one too.
    starts.push_back(s);  // where the last share should end
  }

  SharedBlock records(sizeof(SpinRecord) * plan.spins);
  SharedBlock ends(sizeof(ShareEnd) * run.workers);
  const double cpuBefore = children_cpu_seconds();
  const auto wallStart = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  for (int w = 0; w < run.workers; ++w) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("a worker process could not be started");
    // The child must never leave this block, or it would carry on with the parent's work.
    // Exceptions therefore become an exit status, and _exit skips the exit handlers and the
    // flushing of stdio buffers copied from the parent.
    if (pid == 0) {
      int status = 0;
      try {
        play_share(plan, w, starts[w], first_of(w), count_of(w), records.as<SpinRecord>(), ends.as<ShareEnd>() + w);
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
    pids.push_back(pid);
  }
  bool failed = false;
  for (pid_t pid : pids) {
    int status = 0;
    // The loop goes on after a failure, so every child is waited for and the CPU time below takes
    // them all in.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
  }
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  run.cpuSeconds = children_cpu_seconds() - cpuBefore;
  for (int w = 0; w < run.workers; ++w) failed = failed || ends.as<ShareEnd>()[w].done != 1;
  if (failed) throw std::runtime_error("a worker process failed");

  const SpinRecord* played = records.as<SpinRecord>();
  // Copied out, because the shared block is unmapped when this function returns.
  run.records.assign(played, played + plan.spins);
  if (!plan.ideal) {
    run.fastModelMismatches = 0;
    // Counts the spins whose win or stops differ from the fast model's; the loop below adds one
    // for each share that ends in a different state.
    for (int64_t i = 0; i < plan.spins; ++i) run.fastModelMismatches += !same(run.records[i], expected[i]);
    for (int w = 0; w < run.workers; ++w) {
      const ShareEnd& e = ends.as<ShareEnd>()[w];
      const RunState& next = starts[w + 1];
      // Comparing the generator's state also catches a differing number of draws that happened to
      // leave the wins and stops alike.
      const bool agrees = e.generatorState == next.generator.state &&
                          std::memcmp(e.stops.p, next.stops.p, sizeof e.stops.p) == 0;
      run.fastModelMismatches += !agrees;
    }
  }
  return run;
}

}  // namespace par
