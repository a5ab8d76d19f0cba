// The whole PAR sheet: every figure of the report, computed from the game's own model and code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "par/assess.h"
#include "par/bankroll.h"
#include "par/cycle.h"
#include "par/estimates.h"
#include "par/exact.h"
#include "par/lab.h"
#include "par/options.h"
#include "par/ranges.h"
#include "par/sessions.h"

namespace par {

struct SimulatedSet {
  EstimatedFigures figures;
  int workers = 0;
  int64_t fastModelMismatches = -1;
};

struct ParSheet {
  Options options;
  int holdBackDivisor = 0;
  double stopOdds = 0, holdBackOdds = 0;
  // The exact part, from the chain alone.
  std::vector<ExactSet> exact;  // line sets 1..31, at index set - 1
  std::vector<LabFigures> lab;  // the same sets
  // All five lines with the stop odds exactly 1 in 15, against the 15-bit draw's 2185 in 32768.
  double rtpStopOddsOneIn15 = 0;
  // The rest: the game's play and the program's generator.
  std::vector<SimulatedSet> simulated;  // the button sets, in order
  std::vector<RangeRuns> rangeRuns;     // the button sets, in order
  // Every line set from the sheet's seed (at index set - 1), then all five lines from other seeds.
  std::vector<CycleFigures> cycles;
  SessionPlan sessionPlan;
  SessionCycle sessions;
  BankrollPlan bankroll;
  ExactDoubling doubling;
  PlayerRuns idealPlayers, seedPlayers;
  std::optional<Assessment> assessment;

  const ExactSet& exact_of(int lineSet) const { return exact.at(lineSet - 1); }
  const LabFigures& lab_of(int lineSet) const { return lab.at(lineSet - 1); }
  const CycleFigures& cycle_of(int lineSet) const { return cycles.at(lineSet - 1); }
  bool has_play() const { return !simulated.empty(); }
};

constexpr int OTHER_SEEDS = 11;

// The exact part of the sheet: quick, and all that the committed sheet's check needs.
ParSheet build_exact_sheet(const Options& options);
// Builds the whole sheet, telling `progress` what it is doing.
ParSheet build_sheet(const Options& options, const std::function<void(const std::string&)>& progress);

}  // namespace par
