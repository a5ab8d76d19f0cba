// The report's opening table and the figures a test lab reads: row shares, top award, volatility,
// the RTP's ranges, and the hold-back with the spin's length.
#include <cmath>
#include <ostream>

#include "game/machine.h"
#include "par/report.h"
#include "par/report_format.h"
#include "par/symbols.h"

namespace par {

namespace {

// A frame waits twice speedDelay; a PC fast enough for the full delay has speedDelay 50.
constexpr double FRAME_SECONDS = 0.1;

// Takes fractions and prints percent with one sign for both ends: 0.912 and 0.978 give "91.20 –
// 97.80 %".
std::string range_text(double low, double high) { return fixed(100 * low, 2) + " – " + fixed(100 * high, 2) + " %"; }

// Looks for a range of exactly this many spins, not the nearest one, and falls back to the last
// range in the list. The list must not be empty. The result refers into the lab figures, so it is
// valid only as long as they are.
const RtpRange& range_after(const LabFigures& l, int64_t spins) {
  for (const RtpRange& r : l.ranges)
    if (r.spins == spins) return r;
  return l.ranges.back();
}

// Joins two sources for one line set: the exact figures give how often a row shows, the lab
// figures give the shares. The same index reads both of them and PAY_TABLE, so all three must keep
// the rows in the same order.
void row_shares(const ParSheet& s, int set, std::ostream& o) {
  const Figures& f = s.exact_of(set).figures;
  const LabFigures& l = s.lab_of(set);
  o << "| row | symbols | pay | bet lines showing it, per spin | its line pays alone | spins it sets the best pay | "
       "share of the RTP |\n|---|---|---|---|---|---|---|\n";
  // The totals are summed from the unrounded values, so the last digit can differ from a sum of
  // the printed cells. The columns without a total get empty cells in the closing row.
  double line = 0, spins = 0, share = 0;
  for (size_t row = 0; row < l.rows.size(); ++row) {
    const RowShare& r = l.rows[row];
    o << "| " << row << " | " << row_names(static_cast<int>(row)) << " | " << PAY_TABLE[row][3] << " | "
      << fixed(f.rowHits[row], 6) << " | " << percent(r.lineShare, 3) << " | " << fixed(r.setsBest, 6) << " | "
      << percent(r.bestShare, 3) << " |\n";
    line += r.lineShare;
    spins += r.setsBest;
    share += r.bestShare;
  }
  o << "| all | | | | " << percent(line, 3) << " | " << fixed(spins, 6) << " | " << percent(share, 3) << " |\n\n";
}

// Takes a place in BUTTON_SETS, not a line set, because the same index also finds the simulated
// runs. The entries of rangeRuns must therefore stand in the order of BUTTON_SETS.
void ranges(const ParSheet& s, size_t index, std::ostream& o) {
  const int set = BUTTON_SETS[index];
  const LabFigures& l = s.lab_of(set);
  o << "| spins | SD of the RTP | 90 % range, normal | 95 % range, normal | 90 % range, simulated | "
       "95 % range, simulated | simulated runs under / over the normal 95 % range |\n|---|---|---|---|---|---|---|\n";
  for (const RtpRange& r : l.ranges) {
    // The SD is a fraction of the money bet, and times 100 it becomes percentage points: 0.0125
    // prints as 1.250 points.
    o << "| " << grouped(r.spins) << " | " << fixed(100 * r.sd, 3) << " points | " << range_text(r.low90, r.high90)
      << " | " << range_text(r.low95, r.high95) << " |";
    // Stays null when this line set has no simulated runs or none of this length, and the row then
    // ends in three empty cells. The size check comes first because rangeRuns may be shorter than
    // the list of button sets. If two entries had the same length, the later one would be shown.
    const SimulatedRange* sim = nullptr;
    if (index < s.rangeRuns.size())
      for (const SimulatedRange& x : s.rangeRuns[index].ranges) sim = x.spins == r.spins ? &x : sim;
    if (sim) {
      o << " " << range_text(sim->low90, sim->high90) << " | " << range_text(sim->low95, sim->high95) << " | "
        << percent(sim->below, 2) << " / " << percent(sim->above, 2) << " |\n";
    } else {
      o << " | | |\n";
    }
  }
  o << "\n";
}

}  // namespace

void write_opening_table(const ParSheet& s, std::ostream& o) {
  o << "| lines bet | stake (mk) | RTP | hit rate | top award (mk) | top award odds | SD per 1 mk bet | "
       "volatility index (90 %) | RTP after 1 000 000 spins, 90 % | hold-back refusals per 1 000 spins | "
       "mean spin (frames) |\n|---|---|---|---|---|---|---|---|---|---|---|\n";
  for (int set : BUTTON_SETS) {
    const Figures& f = s.exact_of(set).figures;
    const LabFigures& l = s.lab_of(set);
    // The number of spins is the one named in the table's header; the two have to change together.
    const RtpRange& r = range_after(l, 1000000);
    // Refusals are kept per spin and shown per 1 000 spins, so 0.0123 prints as 12.3. The stake
    // column is simply the number of lines, as a line costs 1 mk.
    o << "| " << line_set_name(set) << " | " << lines_in(set) << " | " << percent(f.rtp, 3) << " | "
      << percent(f.hitRate, 2) << " | " << l.topAward << " | " << one_in(l.topAwardOdds) << " | "
      << fixed(l.sdPerMk, 3) << " | " << fixed(l.volatilityIndex, 2) << " | " << range_text(r.low90, r.high90)
      << " | " << fixed(1000 * l.length.refusals, 1) << " | " << fixed(l.length.frames, 2) << " |\n";
  }
  o << "\nRTP is the money won per money bet over many spins; each line costs 1 mk a spin. The SD is a spin's, "
       "per 1 mk bet; the volatility index is 1.645 times it (the usual 90 % level). All figures here are exact, "
       "from the machine's rules with ideal random numbers.\n\n";
}

void write_lab_section(const ParSheet& s, std::ostream& o) {
  o << "## What a lab reads: shares, volatility, ranges, the hold-back\n\n"
       "### Each pay-table row's share of the RTP\n\n"
       "A spin pays the best line pay times the number of winning lines, so a line that shows a small row is "
       "paid the best row's pay: the shares of the rows' own line pays (\"its line pays alone\", per mk bet) add "
       "up to less than the RTP, and they are not the RTP's parts. The column that adds up gives each spin's "
       "whole win to the row that sets its best pay (the first bet line, in line order, with the highest pay), "
       "so the rows' shares sum to the RTP and their spins to the hit rate.\n\n";
  // One heading, summary and table for each set the buttons can choose. The row tables are where
  // the text above can be checked: the last column's total is the RTP, and the column before it
  // adds up to the hit rate.
  for (int set : BUTTON_SETS) {
    const LabFigures& l = s.lab_of(set);
    o << "#### " << (lines_in(set) == 1 ? "Line " : "Lines ") << line_set_name(set) << "\n\nTop award " << l.topAward
      << " mk, " << one_in(l.topAwardOdds) << " spins; SD per 1 mk bet " << fixed(l.sdPerMk, 3)
      << ", volatility index " << fixed(l.volatilityIndex, 2) << ".\n\n";
    row_shares(s, set, o);
  }
  // The last button set is the one with all five lines, which the text names, so its figures are
  // read through LINES - 1. The skewness of a run falls with the square root of its length: a
  // skewness of 10 for one spin would be about 0.32 over 1 000 spins and 0.01 over 1 000 000.
  o << "### The RTP's range after a number of spins\n\n"
       "The range that holds the RTP of a run of spins from rest with 90 % and 95 % odds. The SD of the RTP "
       "is exact: the variance of a run of the chain, with the covariance of consecutive spins (they rest "
       "where the last one left the reels; for all five lines the correlation of consecutive wins is "
    << fixed(s.lab_of(BUTTON_SETS[LINES - 1]).lag1Correlation, 5)
    << "). The normal approximation takes that SD; a spin's win is skewed (all five lines: skewness "
    << fixed(s.lab_of(BUTTON_SETS[LINES - 1]).skewness, 2)
    << ", so a run of n spins about that over √n), too much for it after 1 000 or 10 000 spins, where the "
       "sheet gives the quantiles of simulated runs instead (ideal generator, the fast draw model, from "
       "start-up: 20 000 runs of 1 000 spins and 4 000 runs of 10 000 for each line set). The skew's pull on a "
       "range shrinks as 1 / n, from about 0.1 points after 10 000 spins to a hundredth of a point after "
       "100 000, so from there on the normal ranges stand.\n\n";
  for (size_t i = 0; i < LINES; ++i) {
    o << "#### " << (i == 0 ? "Line " : "Lines ") << line_set_name(BUTTON_SETS[i]) << "\n\n";
    // Passes the index and not the line set; ranges looks the set up itself.
    ranges(s, i, o);
  }
  o << "### The hold-back and the spin's length\n\n"
       "Each stop event of reel 3 whose position would pay more than 10 is refused with odds 1 in "
    << s.holdBackDivisor << "; the reel turns on. The refusals per spin and the mean length are exact (the "
       "chain at rest); the share of spins with a refusal, the 99.9 % point and the longest spin are counted "
       "in the simulated runs above. A spin has no longest length in principle: every frame stops a reel "
       "with odds 1 in 15 only. A frame waits twice `speedDelay`, 100 ms on a PC fast enough for the full "
       "delay (less on a slower one, which spends the time drawing); the jolt, the rattles and the waits "
       "before and after add a few ticks a spin.\n\n"
       "| lines bet | refusals per spin | reel 3's stop events refused | spins with a refusal | mean spin (frames) | "
       "without the hold-back | longer by (frames) | mean spin at 100 ms a frame | 99.9 % of spins within | "
       "longest seen |\n|---|---|---|---|---|---|---|---|---|---|\n";
  // The exact columns come from the lab figures and are there for each set; the three counted ones
  // need simulated runs, which may be absent. Every branch must close the same number of cells, or
  // the later columns would shift.
  for (size_t i = 0; i < LINES; ++i) {
    const LabFigures& l = s.lab_of(BUTTON_SETS[i]);
    // Both means are in frames, and FRAME_SECONDS turns them into time further down: 12.5 frames
    // longer is 1.25 s.
    const double longer = l.length.frames - l.lengthWithoutHoldBack.frames;
    // A spin ends with one accepted stop of reel 3, so its stop events number 1 plus its refusals.
    // With 0.25 refusals a spin, 0.25 / 1.25 = 20 % of the stop events are refused.
    o << "| " << line_set_name(BUTTON_SETS[i]) << " | " << fixed(l.length.refusals, 5) << " | "
      << percent(l.length.refusals / (1 + l.length.refusals), 2) << " | ";
    if (i < s.rangeRuns.size()) {
      o << percent(s.rangeRuns[i].seen.refusedShare, 2);
    }
    o << " | " << fixed(l.length.frames, 2) << " | " << fixed(l.lengthWithoutHoldBack.frames, 2) << " | "
      << fixed(longer, 2) << " (" << fixed(longer * FRAME_SECONDS, 2) << " s) | "
      << fixed(l.length.frames * FRAME_SECONDS, 2) << " s | ";
    // The longest spin is given with the number of spins it was found in, because a maximum tends
    // to grow with the sample and means little alone. Without runs, the bar here closes the first
    // empty cell and the one after the branch closes the second.
    if (i < s.rangeRuns.size()) {
      const SeenSpins& seen = s.rangeRuns[i].seen;
      o << seen.frames999 << " frames | " << seen.longest << " frames in " << grouped(seen.spins) << " spins";
    } else {
      o << " |";
    }
    o << " |\n";
  }
  o << "\n";
}

}  // namespace par
