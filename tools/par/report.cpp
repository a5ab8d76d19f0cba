/*
 * Writes the finished sheet as a Markdown report. write_report sets the order of the sections: the
 * helpers here write the summary, the method and the exact and simulated tables, and the other
 * sections come from functions declared elsewhere. Each helper only reads the sheet and appends to
 * the stream, so what it writes depends on the sheet alone. Exact and simulated figures of a line
 * set are paired through exact_of, by the set's bits and not by place in a list.
 */
#include "par/report.h"

#include <cmath>

#include "game/machine.h"
#include "par/report_format.h"
#include "par/sheet_json.h"
#include "par/symbols.h"

namespace par {

namespace {

const char* lines_word(int lineSet) { return lines_in(lineSet) == 1 ? "line" : "lines"; }

std::string set_label(int lineSet) { return std::string(lines_word(lineSet)) + " " + line_set_name(lineSet); }

// One row per simulated set. The heading, the dashes under it and the row written in the loop must
// keep the same ten columns, or the Markdown table breaks.
void summary(const ParSheet& s, std::ostream& o) {
  o << "The game's own play against these figures (the sections below say how each is made):\n\n"
       "| lines bet | RTP exact | RTP simulated | 95 % interval | verdict | hit rate exact | hit rate simulated | "
       "win over 10 | SD of a spin (mk) | hold-back costs |\n|---|---|---|---|---|---|---|---|---|---|\n";
  for (const SimulatedSet& sim : s.simulated) {
    const EstimatedFigures& f = sim.figures;
    const ExactSet& x = s.exact_of(f.lineSet);
    // The win over 10, the SD and the hold-back's cost are exact figures; only the RTP and the hit
    // rate are set beside simulated ones. The cost is a difference in percentage points: an RTP of
    // 0.95 without the rule and 0.94 with it gives 1.00.
    o << "| " << line_set_name(f.lineSet) << " | " << percent(x.figures.rtp) << " | " << percent(f.rtp.value) << " | "
      << interval_percent(f.rtp) << " | " << verdict(f.rtp, x.figures.rtp) << " | " << percent(x.figures.hitRate, 2)
      << " | " << percent(f.hitRate.value, 2) << " | " << percent(x.figures.bigWinRate, 2) << " | "
      << fixed(x.figures.sd, 2) << " | " << fixed(100 * (x.withoutHoldBack.rtp - x.figures.rtp), 2) << " points |\n";
  }
}

// The text mixes figures from the sheet with numbers written into the sentences. The 24 positions,
// the 13 824 states (24³), the multiple of 15 and the win limit of 10 are fixed words here, so a
// change of those rules in the game needs a change of this text too. The odds times 32 768 turn
// back into counts of draws: a stop chance of 2185 / 32 768 prints as 2185.
void method(const ParSheet& s, std::ostream& o) {
  // The last button set is all five lines, the set whose chain length and RTP the text quotes.
  const ExactSet& all = s.exact_of(BUTTON_SETS[LINES - 1]);
  o << "## How the figures are made\n\n"
    << "**Exact.** The stop process of a spin is a Markov chain on the 24 × 24 × 24 resting positions of the "
       "reels. Every turning reel moves one position a frame; each frame the leftmost turning reel is told to "
       "stop when a draw is a multiple of 15; when that reel is the third, a second draw that is a multiple of "
    << s.holdBackDivisor << " refuses the stop if the bet lines would pay more than 10 there. With ideal, "
       "independent 15-bit draws these odds are "
    << fixed(s.stopOdds * 32768, 0) << " in 32 768 (1 in " << fixed(1 / s.stopOdds, 3) << ") and "
    << fixed(s.holdBackOdds * 32768, 0) << " in 32 768. A spin moves reel 0 a geometric number of frames with "
       "the other two, then reel 1 with reel 2, then reel 2 alone until a stop is accepted; each step is a walk "
       "round a circle of 24 positions whose end is computed in closed form, so the transition is applied "
       "without its 13 824 × 13 824 matrix. The chain is run from an even start until a spin changes the "
       "distribution by less than 10⁻¹⁵ (all five lines: "
    << all.chain.spins << " spins). The wins are the game's own `evaluate_lines` in peek mode at every "
       "resting position, each line's pay its `match_line`, from its `reelStrips`, `PAY_TABLE` and "
       "`PAY_LINES`. With the hold-back rule off the chain rests evenly on all positions. (Were the stop "
       "odds exactly 1 in 15, all five lines would pay "
    << percent(s.rtpStopOddsOneIn15, 4) << " instead of " << percent(all.figures.rtp, 4)
    << ": a 15-bit draw's small lean to multiples of 15 changes nothing that matters.)\n\n"
    << "**Simulated.** " << grouped(s.options.spins) << " spins for each line set of the buttons, each spin "
    << "the game's own `run_reels` followed by `evaluate_lines(0)`, which shows a win as the main loop has it "
       "shown (its rattle draws from the generator too), on the headless host. "
    << (s.options.idealRng ? "The program's generator is replaced by an ideal one (a Mersenne twister per worker, "
                             "15 bits a draw). "
                           : "The generator is the program's own, seeded as start-up seeds it: srand(" +
                                 std::to_string(s.options.seed) +
                                 "), then one draw per reel for its stop; from there the spins follow one "
                                 "another with nothing between them (the coins a player drops in and the coins "
                                 "the collect button pays draw from the generator too; these runs leave them "
                                 "out, the long-run section shows what they change). ")
    << "The intervals are 95 % intervals from 100 batch means (consecutive spins are not independent); "
       "shares of single outcomes get at least the Wilson interval of their count.\n\n"
    << "The virtual PC has one current machine and the game's state is global, so the spins run in worker "
       "**processes**, one virtual PC each, "
    << (s.simulated.empty() ? 0 : s.simulated[0].workers) << " of them. ";
  // This applies only to the program's own generator, where the workers share one unbroken run.
  // Ideal workers each have a generator of their own, so there is no common sequence to follow and
  // the paragraph is left out.
  if (!s.options.idealRng) {
    int64_t mismatches = 0;
    // Summed over the sets, to go with the total of spins times LINES, as there is one button set
    // for each number of lines.
    for (const SimulatedSet& sim : s.simulated) mismatches += sim.fastModelMismatches;
    o << "Each worker starts where the previous one's share ends, found by the fast draw model (the same "
         "draws of the same generator without drawing or sound), so that the spins are one unbroken run "
         "from start-up. The game's results and the model's differ in "
      << mismatches << " of the " << grouped(s.options.spins * LINES)
      << " spins and worker boundaries, so the fast model that follows the generator's long run below draws "
         "as the game does.";
  }
  o << "\n\n";
}

// Four tables: the button sets' main figures, the probability of each win, the hits of each
// pay-table row, and all the sets the sheet holds. The second and third have one column per button
// set, the others one row per line set.
void exact_tables(const ParSheet& s, std::ostream& o) {
  o << "## Exact figures of the line sets of the buttons\n\n"
       "| lines bet | RTP | hit rate | win over 10 | SD of a spin (mk) | RTP without hold-back | hold-back costs |\n"
       "|---|---|---|---|---|---|---|\n";
  for (int set : BUTTON_SETS) {
    const ExactSet& x = s.exact_of(set);
    o << "| " << line_set_name(set) << " | " << percent(x.figures.rtp, 4) << " | " << percent(x.figures.hitRate, 3)
      << " | " << percent(x.figures.bigWinRate, 3) << " | " << fixed(x.figures.sd, 3) << " | "
      << percent(x.withoutHoldBack.rtp, 4) << " | " << fixed(100 * (x.withoutHoldBack.rtp - x.figures.rtp), 3)
      << " points |\n";
  }
  o << "\nEvery possible win and its probability:\n\n| win (mk) |";
  for (int set : BUTTON_SETS) o << " " << set_label(set) << " |";
  // The dashes are written out for the win column and five button sets, so they must change along
  // with BUTTON_SETS.
  o << "\n|---|---|---|---|---|---|\n";
  // The sets do not share one list of wins, so the loop goes through the amounts and looks each
  // one up in every set. The row is built in cells first and written only if some set can give
  // that win; the loss, 0, is a row as well.
  for (int win = 0; win <= 100; ++win) {
    std::string cells;
    bool any = false;
    for (int set : BUTTON_SETS) {
      double p = 0;
      // Keeps p when the entry is for another win, so a win that the set lacks stays at 0 and its
      // cell is left blank.
      for (const WinShare& w : s.exact_of(set).figures.wins) p = w.win == win ? w.probability : p;
      any = any || p > 0;
      cells += " " + (p > 0 ? fixed(p, 7) : std::string("")) + " |";
    }
    if (any) o << "| " << win << " |" << cells << "\n";
  }
  o << "\nHits of each pay-table row: bet lines showing it, per spin (a line paid by a row is counted at that "
       "row only):\n\n| row | symbols | pay |";
  for (int set : BUTTON_SETS) o << " " << set_label(set) << " |";
  o << "\n|---|---|---|---|---|---|---|---|\n";
  // The row count comes from the first exact set, so the list must not be empty, and every button
  // set must have as many rowHits.
  for (size_t row = 0; row < s.exact[0].figures.rowHits.size(); ++row) {
    // The pay is read from the game's own PAY_TABLE, column 3, and not from the sheet.
    o << "| " << row << " | " << row_names(static_cast<int>(row)) << " | " << PAY_TABLE[row][3] << " |";
    for (int set : BUTTON_SETS) o << " " << one_in(s.exact_of(set).figures.rowHits[row]) << " |";
    o << "\n";
  }
  o << "\n## Every set of bet lines\n\nExact figures, and the same over one whole turn of the cycle that the "
       "program's own generator runs into from start-up with srand(" << s.options.seed << ") (see the long run "
       "below).\n\n| lines | RTP | hit rate | win over 10 | SD (mk) | SD per 1 mk | hold-back costs | "
       "cycle (spins) | RTP over the cycle | in ideal-run spreads | hit rate over the cycle | win over 10 over the cycle |\n"
       "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  // The hold-back's cost is again in percentage points, and the SD per 1 mk comes from the set's
  // lab figures.
  for (const ExactSet& x : s.exact) {
    const int set = x.figures.lineSet;
    o << "| " << line_set_name(set) << " | " << percent(x.figures.rtp) << " | "
      << percent(x.figures.hitRate) << " | " << percent(x.figures.bigWinRate) << " | " << fixed(x.figures.sd, 3)
      << " | " << fixed(s.lab_of(set).sdPerMk, 3) << " | " << fixed(100 * (x.withoutHoldBack.rtp - x.figures.rtp), 3)
      << " points |";
    // The cycle figures are read only when the list is long enough to reach this set's number; a
    // sheet without them still gives the exact figures.
    if (static_cast<int>(s.cycles.size()) >= set) {
      const CycleFigures& c = s.cycle_of(set);
      o << " " << grouped(c.length) << " | " << percent(c.rtp) << " | " << fixed(cycle_z(s, c), 2) << " | "
        << percent(c.hitRate) << " | "
        << percent(c.bigWinRate) << " |";
    } else {
      // Five blank cells stand for the five cycle columns, so the row keeps the twelve columns of
      // the heading.
      o << " | | | | |";
    }
    o << "\n";
  }
  o << "\n";
}

// The verdicts of a list of estimates; returns how many hold, and names the others.
int count_inside(const std::vector<Estimate>& e, const std::vector<double>& exact, const std::vector<std::string>& names,
                 std::string& outside) {
  // The three lists are matched by index, so exact and names need at least as many entries as e,
  // in the same order.
  int inside = 0;
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i].holds(exact[i])) {
      ++inside;
    } else {
      // Adds to the caller's text, with a comma before each name but the first: misses at 20 and
      // 50 give "20, 50".
      outside += (outside.empty() ? "" : ", ") + names[i];
    }
  }
  return inside;
}

// Writes one small table per simulated set and keeps a running tally of figures inside their
// intervals. The closing sentence compares that tally with what chance would give, since some
// misses are expected even when the game and the model agree.
void simulated_tables(const ParSheet& s, std::ostream& o) {
  o << "## The game's own play against the exact figures\n\n";
  int inside = 0, total = 0;
  for (const SimulatedSet& sim : s.simulated) {
    const EstimatedFigures& f = sim.figures;
    const Figures& x = s.exact_of(f.lineSet).figures;
    o << "### " << set_label(f.lineSet) << "\n\n| figure | exact | simulated | 95 % interval | verdict |\n"
         "|---|---|---|---|---|\n";
    // Writes one table row and also adds its verdict to the tally, so every call counts as one
    // figure. share picks percentages for the rates; the SD is in mk and gets four decimals.
    auto line = [&](const char* name, const Estimate& e, double exact, bool share) {
      o << "| " << name << " | " << (share ? percent(exact) : fixed(exact, 4)) << " | "
        << (share ? percent(e.value) : fixed(e.value, 4)) << " | "
        << (share ? interval_percent(e) : interval_fixed(e, 4)) << " | " << verdict(e, exact) << " |\n";
      inside += e.holds(exact);
      ++total;
    };
    line("RTP", f.rtp, x.rtp, true);
    line("hit rate", f.hitRate, x.hitRate, true);
    line("win over 10", f.bigWinRate, x.bigWinRate, true);
    line("SD of a spin (mk)", f.sd, x.sd, false);
    std::vector<double> exactShares, exactRows;
    std::vector<std::string> winNames, rowNames;
    // The simulated shares carry no win amounts here, so the exact wins must stand in the same
    // order as f.winShares. The same holds for the rows below.
    for (const WinShare& w : x.wins) {
      exactShares.push_back(w.probability);
      winNames.push_back(std::to_string(w.win));
    }
    for (size_t row = 0; row < x.rowHits.size(); ++row) {
      exactRows.push_back(x.rowHits[row]);
      rowNames.push_back(std::to_string(row));
    }
    std::string winsOut, rowsOut;
    const int winsIn = count_inside(f.winShares, exactShares, winNames, winsOut);
    const int rowsIn = count_inside(f.rowHits, exactRows, rowNames, rowsOut);
    // Each win share and each row counts as one figure, the same as the four in the table.
    inside += winsIn + rowsIn;
    total += static_cast<int>(f.winShares.size() + f.rowHits.size());
    // The mismatch count is a check of single spins against the win table; it is printed but stays
    // out of the tally.
    o << "\nShares of each win: " << winsIn << " of " << f.winShares.size() << " inside their intervals"
      << (winsOut.empty() ? "" : " (outside: wins " + winsOut + ")") << ". Pay-table rows: " << rowsIn << " of "
      << f.rowHits.size() << " inside" << (rowsOut.empty() ? "" : " (outside: rows " + rowsOut + ")")
      << ". Spins whose win differs from the exact model's win at the same resting position: " << f.winMismatches
      << ".\n\n";
  }
  // A 95 % interval misses its true value about once in 20, so 200 figures would give about 10
  // outside.
  o << "In all " << inside << " of " << total << " figures lie inside their 95 % intervals; about "
    << std::lround(0.05 * total) << " outside would be expected by chance alone.\n\n";
}

}  // namespace

// The heading repeats the options that shape the figures, so a reader can make the sheet again.
// --workers appears only if it was set, as 0 means the default; the output folder is left out.
void write_report(const ParSheet& s, bool plotsMade, std::ostream& o) {
  o << "# Karmu: PAR sheet\n\nThe machine's odds from its own rules, checked against its own play. Made by "
       "`karmu_par --spins "
    << s.options.spins << " --seed " << s.options.seed << (s.options.idealRng ? " --ideal-rng" : "")
    << (s.options.workers > 0 ? " --workers " + std::to_string(s.options.workers) : std::string())
    << (s.options.assessGenerator ? " --assess-generator" : "")
    << "`; every figure is also in `par.json`.\n\n";
  // The opening table and the summary come first, so the reader meets the results before the
  // explanation of how they are made.
  write_opening_table(s, o);
  summary(s, o);
  o << "\n\"Hold-back costs\" is the RTP with the third reel's hold-back rule switched off less the RTP with "
       "it.\n\n";
  write_machine_section(o, plotsMade);
  method(s, o);
  exact_tables(s, o);
  write_lab_section(s, o);
  simulated_tables(s, o);
  write_cycle_section(s, o);
  write_bankroll_section(s, o);
  write_assessment_section(s, o);
  // The images are linked by bare file name, so they must lie in the same folder as the report,
  // under these names. plotsMade comes from the caller; with false no links are written, so the
  // report never points at images that were not made in this run.
  if (plotsMade) {
    o << "## Plots\n\n![Win distribution](wins.png)\n\n![RTP and hit rate](rtp_hit_rate.png)\n\n"
         "![Running RTP](running_rtp.png)\n\nThe band on the running RTP is the exact 95 % range of a run of "
         "that many spins (normal approximation, rough below 100 000 spins; the tables above give the "
         "simulated quantiles there).\n";
  } else {
    o << "## Plots\n\nThe plots were not made (Python's matplotlib was not found).\n";
  }
}

}  // namespace par
