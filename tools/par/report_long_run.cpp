// The report's sections on the generator's long run and on a player's bankroll.
#include <cmath>
#include <ostream>

#include "par/report.h"
#include "par/report_format.h"
#include "par/sheet_json.h"

namespace par {

namespace {

// How far the cycle's RTP is from the exact one, in units of the scatter an ideal run of the same
// length would show.
double cycle_z(const CycleFigures& c, const Figures& x) {
  const double se = x.sd / lines_in(c.lineSet) / std::sqrt(static_cast<double>(c.length));
  return (c.rtp - x.rtp) / se;
}

}  // namespace

void write_cycle_section(const ParSheet& s, std::ostream& o) {
  if (s.cycles.empty()) return;
  const CycleFigures& main = s.cycles[LINES - 1];
  o << "## The generator's long run\n\nThe program's generator has 2³² states, so with a fixed betting pattern "
       "the run of spins must in the end repeat. Its whole state at the start of a spin is the generator's "
       "state and the three reels' positions; Brent's method over that state, with the fast draw model "
       "(the game's draws without drawing or sound, checked against the game on every simulated spin), "
       "finds where the run from start-up enters its cycle and how long the cycle is. Over one whole turn "
       "of the cycle the figures are what the machine pays back with its own generator in the long run, "
       "for ever.\n\n"
       "| seed | lines bet | spins before the cycle | cycle (spins) | generator rounds | RTP over the cycle | "
       "exact RTP | difference | in ideal-run spreads |\n|---|---|---|---|---|---|---|---|---|\n";
  int sameCycle = 0, others = 0;
  double largestZ = 0;
  for (size_t i = 0; i < s.cycles.size(); ++i) {
    const CycleFigures& c = s.cycles[i];
    const Figures& x = s.exact_of(c.lineSet).figures;
    const double z = cycle_z(c, x);
    largestZ = std::max(largestZ, std::fabs(z));
    if (i >= LINES) {
      ++others;
      sameCycle += c.smallestKey == main.smallestKey;
    }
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
  if (largestZ < 3) {
    o << "Every cycle's RTP lies within " << fixed(largestZ, 1) << " spreads of the exact figure, where an "
         "ideal generator's run of the same length would scatter by one spread: the short period does not "
         "bias what the machine pays. A longer-period generator would change that the run repeats (here "
         "after "
      << grouped(main.length) << " spins) and that runs from different seeds are the same run entered at "
         "different places; the long-run figures would only come closer to the exact ones, from which these "
         "already differ no more than an ideal run of this length would.\n\n";
  } else {
    o << "The cycle's RTP lies " << fixed(largestZ, 1) << " spreads from the exact figure, more than an ideal "
         "generator's run of the same length would scatter: the program's generator does bias the machine, "
         "and a longer-period, better generator would bring the long run to the exact figures.\n\n";
  }
}

namespace {

void players_rows(const PlayerRuns& a, const PlayerRuns& b, int target, std::ostream& o) {
  o << "| doubled (reached " << target << " mk) | " << percent(a.doubledShare, 2) << " | " << percent(b.doubledShare, 2)
    << " |\n| mean spins | " << fixed(a.meanSpins, 2) << " | " << fixed(b.meanSpins, 2) << " |\n";
  for (double q : LIFE_QUANTILES) {
    o << "| " << fixed(100 * q, 0) << " % of players stop by spin | " << a.quantile(q) << " | " << b.quantile(q)
      << " |\n";
  }
  for (int64_t mark : LIFE_MARKS) {
    o << "| lasting at least " << mark << " spins | " << percent(a.share_lasting(mark), 2) << " | "
      << percent(b.share_lasting(mark), 2) << " |\n";
  }
  o << "| longest | " << (a.spinsLasted.empty() ? 0 : a.spinsLasted.back()) << " | "
    << (b.spinsLasted.empty() ? 0 : b.spinsLasted.back()) << " |\n";
}

}  // namespace

void write_bankroll_section(const ParSheet& s, std::ostream& o) {
  const BankrollPlan& p = s.bankroll;
  o << "## A player's bankroll\n\nA player starts with " << p.money << " mk and bets lines "
    << line_set_name(p.lineSet) << " (" << lines_in(p.lineSet) << " mk) every spin for as long as the money "
    << "covers the stake.\n\n**Exact:** the odds of ever holding " << p.target << " mk (doubling the money) "
    << "before it runs out are " << percent(s.doubling.doubled, 3) << " (runs out first: "
    << percent(s.doubling.ruined, 3) << "), from the chain followed with the money for " << s.doubling.spins
    << " spins, the reels starting as start-up leaves them, until under 10⁻¹³ of the players were still "
       "between the two.\n\n**Simulated:** how long the money lasts has no such bound (a lucky player can "
       "win without limit), so it is counted over players: "
    << grouped(s.idealPlayers.players) << " with ideal draws, and one for each of the 65 536 seeds start-up "
       "can give the program's generator.\n\n| | ideal draws | the program's generator, every seed |\n"
       "|---|---|---|\n";
  players_rows(s.idealPlayers, s.seedPlayers, p.target, o);
  o << "\n";
}

}  // namespace par
