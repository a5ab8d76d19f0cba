// The whole PAR sheet: every figure of the report, computed from the game's own model and code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "par/bankroll.h"
#include "par/cycle.h"
#include "par/estimates.h"
#include "par/exact.h"
#include "par/options.h"

namespace par {

struct SimulatedSet {
  EstimatedFigures figures;
  int workers = 0;
  double cpuSeconds = 0, wallSeconds = 0;
  int64_t fastModelMismatches = -1;
};

struct ParSheet {
  Options options;
  int holdBackDivisor = 0;
  double stopOdds = 0, holdBackOdds = 0;
  std::vector<ExactSet> exact;  // line sets 1..31, at index set - 1
  // All five lines with the stop odds exactly 1 in 15, against the 15-bit draw's 2185 in 32768.
  double rtpStopOddsOneIn15 = 0;
  std::vector<SimulatedSet> simulated;  // the button sets, in order
  // The button sets from the sheet's seed, then all five lines from other seeds.
  std::vector<CycleFigures> cycles;
  BankrollPlan bankroll;
  ExactDoubling doubling;
  PlayerRuns idealPlayers, seedPlayers;

  const ExactSet& exact_of(int lineSet) const { return exact.at(lineSet - 1); }
  double spins_per_cpu_second() const;
};

// Builds the sheet, telling `progress` what it is doing.
ParSheet build_sheet(const Options& options, const std::function<void(const std::string&)>& progress);

}  // namespace par
