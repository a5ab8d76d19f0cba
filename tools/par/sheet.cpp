#include "par/sheet.h"

#include <chrono>
#include <future>

#include "game/machine.h"
#include "par/game_model.h"
#include "par/simulation.h"

namespace par {

namespace {

constexpr int OTHER_SEEDS = 11;
constexpr int64_t IDEAL_PLAYERS = 1000000;

class Stopwatch {
 public:
  std::string lap() {
    const auto now = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    char text[32];
    std::snprintf(text, sizeof text, " (%.1f s)", s);
    return text;
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

std::vector<CycleFigures> all_cycles(const ReelModel& m, int divisor, uint16_t seed) {
  std::vector<std::future<CycleFigures>> jobs;
  auto job = [&](int lineSet, uint16_t s) {
    return std::async(std::launch::async, [&m, divisor, lineSet, s] { return generator_cycle(m, divisor, lineSet, s); });
  };
  for (int set : BUTTON_SETS) jobs.push_back(job(set, seed));
  for (int k = 1; k <= OTHER_SEEDS; ++k) jobs.push_back(job(BUTTON_SETS[LINES - 1], static_cast<uint16_t>(seed + k * 5461)));
  std::vector<CycleFigures> cycles;
  for (auto& j : jobs) cycles.push_back(j.get());
  return cycles;
}

}  // namespace

double ParSheet::spins_per_cpu_second() const {
  double spins = 0, cpu = 0;
  for (const SimulatedSet& s : simulated) {
    spins += static_cast<double>(s.figures.spins);
    cpu += s.cpuSeconds;
  }
  return cpu > 0 ? spins / cpu : 0;
}

ParSheet build_sheet(const Options& options, const std::function<void(const std::string&)>& progress) {
  ParSheet sheet;
  sheet.options = options;
  sheet.holdBackDivisor = HOLD_BACK_DIVISOR;
  reset_machine_state();
  const ReelModel m = game_model(sheet.holdBackDivisor);
  sheet.stopOdds = m.stopOdds;
  sheet.holdBackOdds = m.holdBackOdds;
  Stopwatch watch;

  sheet.exact = exact_all(m);
  ReelModel oneIn15 = m;
  oneIn15.stopOdds = 1.0 / STOP_EVENT_DIVISOR;
  const int all = BUTTON_SETS[LINES - 1];
  sheet.rtpStopOddsOneIn15 = figures_at(oneIn15, all, stationary(oneIn15, all).distribution).rtp;
  progress("exact figures of the 31 line sets" + watch.lap());

  for (int set : BUTTON_SETS) {
    SimulationPlan plan;
    plan.lineSet = set;
    plan.spins = options.spins;
    plan.seed = options.seed;
    plan.ideal = options.idealRng;
    plan.workers = available_workers();
    const SimulationRun run = simulate(m, sheet.holdBackDivisor, plan);
    SimulatedSet s;
    s.figures = estimate(m, sheet.exact_of(set).figures, run.records);
    s.workers = run.workers;
    s.cpuSeconds = run.cpuSeconds;
    s.wallSeconds = run.wallSeconds;
    s.fastModelMismatches = run.fastModelMismatches;
    sheet.simulated.push_back(std::move(s));
    progress(std::to_string(options.spins) + " spins of the game with lines " + line_set_name(set) + watch.lap());
  }

  sheet.cycles = all_cycles(m, sheet.holdBackDivisor, options.seed);
  progress("the generator's cycles" + watch.lap());

  sheet.doubling = exact_doubling(m, sheet.bankroll);
  sheet.idealPlayers = ideal_players(m, sheet.holdBackDivisor, sheet.bankroll, IDEAL_PLAYERS, options.seed);
  sheet.seedPlayers = seed_players(m, sheet.holdBackDivisor, sheet.bankroll);
  progress("the bankroll" + watch.lap());
  return sheet;
}

}  // namespace par
