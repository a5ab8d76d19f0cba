// The report's sections on the generator's long run and on a player's bankroll.
#include <cmath>
#include <ostream>

#include "par/report.h"
#include "par/report_format.h"
#include "par/stats.h"
#include "par/sheet_json.h"

namespace par {

namespace {

}  // namespace

// The scatter of a mean over n spins is the long-run SD divided by √n. With an SD of 4 and a cycle
// of 4 000 000 spins it is 0.002, so an RTP 0.003 above the exact one gives 1.5. The sign is kept:
// a positive value means the cycle pays more than the exact figure. The cycle's length must be
// above zero.
double cycle_z(const ParSheet& s, const CycleFigures& c) {
  const double se = s.lab_of(c.lineSet).longRunSdPerMk / std::sqrt(static_cast<double>(c.length));
  return (c.rtp - s.exact_of(c.lineSet).figures.rtp) / se;
}

void write_cycle_section(const ParSheet& s, std::ostream& o) {
  // No cycles in the sheet means no section; the lookup of the five-line cycle below relies on
  // this.
  if (s.cycles.empty()) return;
  const CycleFigures& main = s.cycle_of(BUTTON_SETS[LINES - 1]);
  // Splits the list of cycles. The first entries, one for each non-empty line set, are searched
  // for the largest deviation; those after them are runs from other seeds, compared with the
  // five-line cycle. The order in s.cycles therefore matters.
  const size_t sets = LINE_SETS - 1;
  o << "## The generator's long run\n\nThe program's generator has 2³² states, so with a fixed betting pattern "
       "the run of spins must in the end repeat. Its whole state at the start of a spin is the generator's "
       "state and the three reels' positions; Brent's method over that state, with the fast draw model "
       "(the game's draws without drawing or sound, checked against the game on every simulated spin), "
       "finds where the run from start-up enters its cycle and how long the cycle is. The draws counted "
       "are those of start-up's reel stops and of the spins one after another: each frame's stop event, "
       "each hold-back draw, the rattles of the stops and of a win. Over one whole turn of the cycle the "
       "figures are what the machine pays back with its own generator to a player who does nothing but "
       "press the spin button with the same lines bet, for ever. The coins a player drops in and the coins "
       "the collect button pays draw from the generator too and move the run elsewhere on the generator's "
       "cycle; the sessions below count them. The button line sets are shown here; every line set's cycle "
       "is in the table of every set of bet lines above.\n\n"
       "| seed | lines bet | spins before the cycle | cycle (spins) | generator rounds | RTP over the cycle | "
       "exact RTP | difference | in ideal-run spreads |\n|---|---|---|---|---|---|---|---|---|\n";
  int sameCycle = 0, others = 0;
  double largestZ = 0;
  std::string largestSets;  // the line sets farthest off, mirror images together
  for (size_t i = 0; i < s.cycles.size(); ++i) {
    const CycleFigures& c = s.cycles[i];
    // The number of lines picks the button set to compare with: a set of three lines is shown only
    // if it equals BUTTON_SETS[2]. Runs from other seeds are always shown.
    const bool button = i >= sets || c.lineSet == BUTTON_SETS[lines_in(c.lineSet) - 1];
    const Figures& x = s.exact_of(c.lineSet).figures;
    const double z = cycle_z(s, c);
    // Mirror-image line sets have the same deviation up to rounding, so values within 1e-9 count
    // as equal. A clearly larger one restarts the list of names, an equal one is added to it:
    // deviations of 1.2, -2.5 and 2.5 leave the second and third sets named. The sign plays no
    // part, since paying too little is as far off as paying too much.
    if (i < sets && std::fabs(z) > largestZ + 1e-9) {
      largestZ = std::fabs(z);
      largestSets = line_set_name(c.lineSet);
    } else if (i < sets && std::fabs(std::fabs(z) - largestZ) <= 1e-9) {
      largestSets += " and " + line_set_name(c.lineSet);
    }
    if (i >= sets) {
      ++others;
      // The smallest state identifies a cycle wherever a run enters it, so equal keys mean the
      // same cycle even when the lead-ins differ.
      sameCycle += c.smallestKey == main.smallestKey;
    }
    // The skip comes after the search for the largest deviation, so line sets without a row in
    // this table still count in the verdict at the end.
    if (!button) continue;
    // 4294967296 is 2³², the number of states the generator has, so this column tells how many
    // times the cycle's draws go round them: 2 147 483 648 draws print as 0.500.
    o << "| " << c.seed << " | " << line_set_name(c.lineSet) << " | " << grouped(c.lead) << " | " << grouped(c.length)
      << " | " << fixed(static_cast<double>(c.draws) / 4294967296.0, 3) << " | " << percent(c.rtp, 4) << " | "
      << percent(x.rtp, 4) << " | " << fixed(100 * (c.rtp - x.rtp), 3) << " points | " << fixed(z, 2) << " |\n";
  }
  const Figures& x = s.exact_of(main.lineSet).figures;
  o << "\nWith all five lines bet, seed " << main.seed << " enters its cycle after " << grouped(main.lead)
    << " spins; the cycle is " << grouped(main.length) << " spins long and takes " << grouped(static_cast<int64_t>(main.draws))
    << " draws, " << fixed(static_cast<double>(main.draws) / 4294967296.0, 6) << " rounds of the generator's 2³² states. "
    << sameCycle << " of the " << others << " other seeds enter the same cycle (the same smallest state). Over "
    << "the cycle the machine pays back " << percent(main.rtp, 4) << " with a hit rate of "
    << percent(main.hitRate, 3) << " and wins over 10 in " << percent(main.bigWinRate, 3)
    << " of the spins, against " << percent(x.rtp, 4) << ", " << percent(x.hitRate, 3) << " and "
    << percent(x.bigWinRate, 3) << " with ideal draws.\n\n";
  const SessionCycle& sc = s.sessions;
  const Figures& sx = s.exact_of(s.sessionPlan.lineSet).figures;
  // One standard deviation of the RTP for an ideal run as long as the session cycle's spins,
  // worked out as in cycle_z. The lower bound of 1 keeps the division defined when no spins were
  // counted.
  const double scatter = s.lab_of(sx.lineSet).longRunSdPerMk / std::sqrt(static_cast<double>(std::max<int64_t>(1, sc.spins)));
  // Two comparisons are made here. The shift in points is measured against spins alone, to show
  // what the coins' draws change; the words "within" or "beyond" measure the sessions against the
  // exact figure for their own line set. With a scatter of 0.0005, a distance of 0.0008 is within
  // and 0.0012 is beyond.
  o << "**Coins and collects.** A typical session instead: " << s.sessionPlan.coins << " coins of 5 mk into the "
       "slot (each coin's rattle draws), lines "
    << line_set_name(s.sessionPlan.lineSet) << " every spin while the money covers the stake, then the "
       "collect button for what is left of the winnings (each coin paid draws its flash, pauses, pictures "
       "and rattle; credits too few for a stake stay for the next session), and the next session at once. "
       "From srand("
    << sc.seed << ") the sessions enter a cycle after " << grouped(sc.lead) << " sessions; the cycle is "
    << grouped(sc.length) << " sessions of " << grouped(sc.spins) << " spins in all ("
    << fixed(static_cast<double>(sc.draws) / 4294967296.0, 6) << " rounds of the generator), over which the "
       "machine pays back "
    << percent(sc.rtp, 4) << ", against " << percent(main.rtp, 4) << " for spins alone and " << percent(sx.rtp, 4)
    << " with ideal draws: the coins' draws move the long-run RTP by " << fixed(100 * (sc.rtp - main.rtp), 3)
    << " points, " << (std::fabs(sc.rtp - sx.rtp) < 2 * scatter ? "and it stays within" : "which takes it beyond")
    << " twice the scatter of an ideal run of that length about the exact figure (one scatter: "
    << fixed(100 * scatter, 3) << " points). The draws of coins, collects and the rest are modelled from the program's code, not checked "
       "against it spin by spin as the spins' draws are.\n\n";
  // Chooses the section's conclusion from the largest deviation among the line sets; the other
  // seeds' runs do not enter it. A value of exactly 3 goes to the second text, in step with the
  // count there, which also takes 3 as beyond.
  if (largestZ < 3) {
    o << "Every cycle's RTP lies within " << fixed(largestZ, 1) << " spreads of the exact figure, where an "
         "ideal generator's run of the same length would scatter by one spread: the short period does not "
         "bias what the machine pays. A longer-period generator would change that the run repeats (here "
         "after "
      << grouped(main.length) << " spins) and that runs from different seeds are the same run entered at "
         "different places; the long-run figures would only come closer to the exact ones, from which these "
         "already differ no more than an ideal run of this length would.\n\n";
  } else {
    int beyond = 0;
    // Counts again over the line sets by number, from 1 since set 0 bets no line. This counts each
    // mirror image separately, so a pair adds two.
    for (int set = 1; set < LINE_SETS; ++set) beyond += std::fabs(cycle_z(s, s.cycle_of(set))) >= 3;
    // The tail odds are given per million to stay readable: at 3 spreads the two-sided normal tail
    // is about 0.0027, which prints as roughly 2 700.
    o << "With lines " << largestSets << " the cycle's RTP lies " << fixed(largestZ, 1) << " spreads from the "
         "exact figure, more than an ideal generator's run of the same length would scatter (odds of about "
      << fixed(1e6 * normal_two_sided(largestZ), 0) << " in a million for one line set, and line sets that are "
         "mirror images run the same cycle); "
      << beyond << " of the 31 line sets lie 3 spreads or more away. The program's generator does bias the "
         "machine there: its draws are not independent enough for that pattern of lines. A longer-period, "
         "better generator would bring the long run to the exact figures.\n\n";
  }
}

namespace {

// Each row puts the same figure of both groups side by side, a in the first column and b in the
// second. The caller writes the header, so the order of its arguments decides which group stands
// under which title.
void players_rows(const PlayerRuns& a, const PlayerRuns& b, int target, std::ostream& o) {
  o << "| doubled (reached " << target << " mk) | " << percent(a.doubledShare, 2) << " | " << percent(b.doubledShare, 2)
    << " |\n| mean spins | " << fixed(a.meanSpins, 2) << " | " << fixed(b.meanSpins, 2) << " |\n";
  // A quantile is a fraction and its label a whole percentage, so 0.5 is written as 50 %. The
  // marks further down are numbers of spins and are printed as they are.
  for (double q : LIFE_QUANTILES) {
    o << "| " << fixed(100 * q, 0) << " % of players stop by spin | " << a.quantile(q) << " | " << b.quantile(q)
      << " |\n";
  }
  for (int64_t mark : LIFE_MARKS) {
    o << "| lasting at least " << mark << " spins | " << percent(a.share_lasting(mark), 2) << " | "
      << percent(b.share_lasting(mark), 2) << " |\n";
  }
  // The last entry is taken as the longest, which holds only while spinsLasted is sorted in rising
  // order. A group with no players shows 0, since the last element of an empty vector must not be
  // read.
  o << "| longest | " << (a.spinsLasted.empty() ? 0 : a.spinsLasted.back()) << " | "
    << (b.spinsLasted.empty() ? 0 : b.spinsLasted.back()) << " |\n";
}

}  // namespace

void write_bankroll_section(const ParSheet& s, std::ostream& o) {
  const BankrollPlan& p = s.bankroll;
  // The exact part answers who doubles the money and who runs out; the simulated part answers how
  // long it lasts. Both use the same plan, so the starting money, line set and target in the text
  // are read from it, while the results come from the sheet.
  o << "## A player's bankroll\n\nA player starts with " << p.money << " mk and bets lines "
    << line_set_name(p.lineSet) << " (" << lines_in(p.lineSet) << " mk) every spin for as long as the money "
    << "covers the stake.\n\n**Exact:** the odds of ever holding " << p.target << " mk (doubling the money) "
    << "before it runs out are " << percent(s.doubling.doubled, 3) << " (runs out first: "
    << percent(s.doubling.ruined, 3) << "), from the chain followed with the money for " << s.doubling.spins
    << " spins, the reels starting as start-up leaves them, until under 10⁻¹³ of the players were still "
       "between the two.\n\n**Simulated:** how long the money lasts has no such bound (a lucky player can "
       "win without limit), so it is counted over players: "
    << grouped(s.idealPlayers.players) << " with ideal draws, and one for each of the 65 536 seeds start-up "
       "can give the program's generator, who drops the " << p.money << " mk in as 5 mk coins before the first "
       "spin (the coins' rattles draw; the run then has nothing between its spins).\n\n"
       "| | ideal draws | the program's generator, every seed, coins first |\n"
       "|---|---|---|\n";
  // Ideal players first and the program's seeds second, as in the header just written. The target
  // is the same one named in the exact part, so the simulated share that doubled can be held
  // against the exact odds.
  players_rows(s.idealPlayers, s.seedPlayers, p.target, o);
  o << "\n";
}

}  // namespace par
