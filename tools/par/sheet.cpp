/*
 * Builds the sheet in stages that feed one another. The model comes first, then the exact figures
 * of every non-empty line set, and the full build goes on to simulated play, short runs, generator
 * cycles, coin sessions and the bankroll, with the generator's assessment on request. Later stages
 * look up earlier results through exact_of, lab_of and cycle_of, so the order of the steps
 * matters.
 */
#include "par/sheet.h"

#include <chrono>

#include "game/machine.h"
#include "par/game_model.h"
#include "par/parallel.h"
#include "par/simulation.h"

namespace par {

namespace {

constexpr int64_t IDEAL_PLAYERS = 1000000;

class Stopwatch {
 public:
  // Gives the time since the previous lap, or since construction for the first, and restarts the
  // count, so each progress message times its own stage.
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

// One flat job list: the first 31 indexes are the line sets 1 to 31 from the sheet's seed, which
// puts each at index set - 1 as cycle_of expects. The remaining OTHER_SEEDS play all five lines
// from other seeds.
std::vector<CycleFigures> all_cycles(const ReelModel& m, int divisor, uint16_t seed) {
  const int sets = LINE_SETS - 1;
  return parallel_map(sets + OTHER_SEEDS, [&](int i) {
    if (i < sets) return generator_cycle(m, divisor, i + 1, seed);
    const int k = i - sets + 1;
    // The step of 5461 spreads the seeds nearly evenly over the 16-bit range, as 12 × 5461 = 65
    // 532. The cast wraps round: seed 10 000 with k = 11 gives 70 071, which becomes 4535.
    return generator_cycle(m, divisor, BUTTON_SETS[LINES - 1], static_cast<uint16_t>(seed + k * 5461));
  });
}

ReelModel sheet_model(ParSheet& sheet, const Options& options) {
  // The limit holds for the whole process and is set before any stage runs; 0 or less leaves it as
  // it was.
  if (options.workers > 0) set_worker_limit(options.workers);
  sheet.options = options;
  sheet.holdBackDivisor = HOLD_BACK_DIVISOR;
  reset_machine_state();
  ReelModel m = game_model(sheet.holdBackDivisor);
  sheet.stopOdds = m.stopOdds;
  sheet.holdBackOdds = m.holdBackOdds;
  return m;
}

void fill_exact(ParSheet& sheet, const ReelModel& m) {
  sheet.exact = parallel_map(LINE_SETS - 1, [&](int i) { return exact_set(m, i + 1); });
  // A separate pass, because each job reads its set's finished entry in sheet.exact.
  sheet.lab = parallel_map(LINE_SETS - 1, [&](int i) { return lab_figures(m, sheet.exact[i]); });
  // Works on a copy, so the caller's model keeps the game's own odds. The changed odds give a
  // different chain, so its stationary distribution is computed afresh.
  ReelModel oneIn15 = m;
  oneIn15.stopOdds = 1.0 / STOP_EVENT_DIVISOR;
  const int all = BUTTON_SETS[LINES - 1];
  sheet.rtpStopOddsOneIn15 = figures_at(oneIn15, all, stationary(oneIn15, all).distribution).rtp;
}

}  // namespace

ParSheet build_exact_sheet(const Options& options) {
  ParSheet sheet;
  const ReelModel m = sheet_model(sheet, options);
  fill_exact(sheet, m);
  return sheet;
}

ParSheet build_sheet(const Options& options, const std::function<void(const std::string&)>& progress) {
  ParSheet sheet;
  const ReelModel m = sheet_model(sheet, options);
  Stopwatch watch;
  fill_exact(sheet, m);
  progress("exact figures of the 31 line sets" + watch.lap());

  double spins = 0, cpu = 0;
  for (int set : BUTTON_SETS) {
    SimulationPlan plan;
    plan.lineSet = set;
    plan.spins = options.spins;
    plan.seed = options.seed;
    plan.ideal = options.idealRng;
    plan.workers = worker_limit();
    const SimulationRun run = simulate(m, sheet.holdBackDivisor, plan);
    SimulatedSet s;
    // The simulated figures are estimated against the exact ones of the same set, so fill_exact
    // must have run.
    s.figures = estimate(m, sheet.exact_of(set).figures, run.records);
    s.workers = run.workers;
    s.fastModelMismatches = run.fastModelMismatches;
    sheet.simulated.push_back(std::move(s));
    // Spins and CPU time add up over all the button sets, so the speed told below is an average
    // over them.
    spins += static_cast<double>(options.spins);
    cpu += run.cpuSeconds;
    progress(std::to_string(options.spins) + " spins of the game with lines " + line_set_name(set) + watch.lap());
  }
  // How fast this run went: it depends on the machine and its load, so it is told, not recorded.
  char speed[160];
  std::snprintf(speed, sizeof speed, "%.0f spins per CPU second of the game's code in %d worker processes",
                cpu > 0 ? spins / cpu : 0, worker_limit());
  progress(speed);

  for (int set : BUTTON_SETS) {
    const LabFigures& l = sheet.lab_of(set);
    std::vector<std::pair<double, double>> normal;
    // The lab's 95% limits go along as (low, high) pairs, in the order of l.ranges.
    for (const auto& r : l.ranges) normal.emplace_back(r.low95, r.high95);
    sheet.rangeRuns.push_back(range_runs(m, sheet.holdBackDivisor, set, options.seed, normal));
  }
  progress("short runs for the RTP's ranges" + watch.lap());

  sheet.cycles = all_cycles(m, sheet.holdBackDivisor, options.seed);
  sheet.sessions = session_cycle(m, sheet.holdBackDivisor, sheet.sessionPlan, options.seed);
  progress("the generator's cycles" + watch.lap());

  sheet.doubling = exact_doubling(m, sheet.bankroll);
  sheet.idealPlayers = ideal_players(m, sheet.holdBackDivisor, sheet.bankroll, IDEAL_PLAYERS, options.seed);
  sheet.seedPlayers = seed_players(m, sheet.holdBackDivisor, sheet.bankroll);
  progress("the bankroll" + watch.lap());

  if (options.assessGenerator) {
    const int all = BUTTON_SETS[LINES - 1];
    // Needs the all-lines entry of sheet.cycles, so it can't move above all_cycles.
    sheet.assessment = assess_generator(m, sheet.holdBackDivisor, sheet.exact_of(all), sheet.cycle_of(all));
    progress("the generator's counts over its cycle" + watch.lap());
    // The battery is stored inside the assessment, which must already hold a value here.
    sheet.assessment->battery = run_battery(options.seed, worker_limit());
    progress("dieharder's battery" + watch.lap());
  }
  return sheet;
}

}  // namespace par
