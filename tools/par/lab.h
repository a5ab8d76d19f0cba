// The figures a test lab reads first, for one set of bet lines, from the exact chain: each
// pay-table row's share of the RTP, the top award, the volatility, the range the RTP falls in
// after a number of spins, and the hold-back's firing rate with the spin's length.
#pragma once

#include <cstdint>
#include <vector>

#include "par/exact.h"
#include "par/reel_model.h"

namespace par {

struct RowShare {
  // The row's line pays alone, per mk bet: what the row would give if the lines' pays were added.
  // These do not add up to the RTP, as the machine pays the best pay times the winning lines.
  double lineShare = 0;
  double setsBest = 0;   // spins in which this row sets the best pay (the first such line)
  double bestShare = 0;  // the whole win of those spins, per mk bet: these add up to the RTP
};

// After `spins` spins: the RTP's standard deviation and the ranges that hold it with 90 % and 95 %
// odds by the normal approximation, with the exact variance of a run of the chain.
struct RtpRange {
  int64_t spins = 0;
  double sd = 0;
  double low90 = 0, high90 = 0, low95 = 0, high95 = 0;
};

constexpr int64_t RANGE_SPINS[] = {1000, 10000, 100000, 1000000, 10000000};

struct LabFigures {
  int lineSet = 0;
  int topAward = 0;          // the largest win, mk
  double topAwardOdds = 0;   // its probability per spin
  double sdPerMk = 0;        // a spin's SD per 1 mk bet
  double volatilityIndex = 0;  // the 90 % level times sdPerMk
  double skewness = 0;       // of a spin's win
  double lag1Correlation = 0;  // of consecutive spins' wins
  double longRunSdPerMk = 0;   // the SD per 1 mk per spin of a long run's mean, correlations included
  std::vector<RowShare> rows;
  std::vector<RtpRange> ranges;
  SpinLength length, lengthWithoutHoldBack;
};

LabFigures lab_figures(const ReelModel& m, const ExactSet& e);
// The row that sets a spin's best pay at `state` (the first bet line with the top pay), or NO_ROW.
int best_row(const ReelModel& m, int lineSet, int state);

}  // namespace par
