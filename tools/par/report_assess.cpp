// The report's section on the generator assessed.
#include <ostream>

#include "par/report.h"
#include "par/report_format.h"

namespace par {

namespace {

// The section's text prints this constant too, so the threshold the reader sees follows a change
// made here. The 0.01 for a weak result has no constant: it is written out in verdict_of and again
// in the text, and the two have to be changed together.
constexpr double FAIL_P = 0.001;  // a p-value under this is a failed test

// Both comparisons are strict and the smaller bound comes first: 0.0004 fails, 0.001 itself is
// already weak, and 0.01 itself passes. The asterisks are Markdown for bold, so that a failure
// stands out in the table.
const char* verdict_of(double p) { return p < FAIL_P ? "**fails**" : p < 0.01 ? "weak" : "passes"; }

std::string p_text(double p) {
  if (p < 1e-6) return "< 0.000001";
  return fixed(p, 6);
}

// Writes rows only, without a header, so that two lists can stand in one table. The spins column
// is summed from the test's own class counts, and thus shows what was really counted in that test.
void chi_rows(const std::vector<ChiSquare>& list, std::ostream& o) {
  for (const ChiSquare& x : list) {
    int64_t total = 0;
    for (int64_t c : x.counts) total += c;
    // A p-value cannot be negative, so a negative idealP marks a test that has no ideal run to
    // compare with. Its cell stays empty but is still written, which keeps the row at the header's
    // seven columns.
    o << "| " << x.what << " | " << grouped(total) << " | " << fixed(x.statistic, 1) << " | " << x.freedom << " | "
      << p_text(x.p) << " | " << verdict_of(x.p) << " | " << (x.idealP < 0 ? "" : p_text(x.idealP)) << " |\n";
  }
}

}  // namespace

void write_assessment_section(const ParSheet& s, std::ostream& o) {
  // The assessment is optional in the sheet. Without it the whole section is left out, heading
  // included, and the lines after this one may read it freely.
  if (!s.assessment) return;
  const Assessment& a = *s.assessment;
  o << "## The generator assessed\n\nMade by `karmu_par --assess-generator` (this sheet's command above). The run "
       "tested is the one of the long-run section: seed "
    << a.seed << ", lines " << line_set_name(a.lineSet) << " every spin, its whole cycle of " << grouped(a.spins)
    << " spins after the " << grouped(a.lead) << " before it. A test fails when its p-value is under "
    << FAIL_P << " (weak under 0.01).\n\n"
       "### Stops and resting positions over the whole cycle\n\n"
       "Each reel's resting position after every spin of the cycle, counted exactly, against the ideal "
       "machine's odds (the chain at rest: reels 1 and 2 even, reel 3 leaning away from the positions the "
       "hold-back refuses). Consecutive spins start where the last one left the reels, so the counts are "
       "not multinomial: the chi-square is the quadratic form of the counts' deviations with their exact "
       "covariance in a run of the chain (its lags summed until they vanish), which has the chi-square law "
       "with 23 degrees of freedom. The frames reels 1 and 2 turn on their own before their stop are "
       "independent from spin to spin with ideal draws (geometric, odds 2185 in 32 768 a frame), so they "
       "get the plain chi-square, 1 to 150 frames and one class for longer. Reel 3's own frames depend on "
       "where it rests, so its resting position stands for it. Each test is also made on an ideal "
       "generator's run of as many spins from the same place (a Mersenne twister), which shows the test "
       "itself is fair.\n\n"
       "| counted | spins | chi-square | degrees of freedom | p-value | verdict | p-value, ideal generator |\n"
       "|---|---|---|---|---|---|---|\n";
  // Both calls continue the table whose header was just written. Text or a blank line put between
  // them would end the Markdown table and leave the later rows without a header.
  chi_rows(a.positions, o);
  chi_rows(a.stops, o);
  o << "\nThe counts of each resting position (they sum to the cycle's spins) and the counts expected:\n\n"
       "| position | reel 1 | expected | reel 2 | expected | reel 3 | expected |\n|---|---|---|---|---|---|---|\n";
  // Reel 1's counts set the number of rows, and the same index then reads the counts and expected
  // values of each other reel. The positions list must therefore not be empty, its entries need
  // equally many classes, and they must come as reels 1, 2 and 3 to match the fixed header.
  // Positions are numbered from 0 in memory and from 1 in the report.
  for (size_t p = 0; p < a.positions[0].counts.size(); ++p) {
    o << "| " << p + 1 << " |";
    for (const ChiSquare& x : a.positions) o << " " << grouped(x.counts[p]) << " | " << fixed(x.expected[p], 1) << " |";
    o << "\n";
  }
  o << "\n### Correlation and runs\n\nEach figure of the cycle against the same figure of an ideal generator's "
       "run of as many spins from the same place (a Mersenne twister): consecutive spins rest where the last "
       "one left the reels, and reel 3's frames depend on where it arrives, so the ideal figure is not always "
       "0. The difference is given in units of its spread (about √(2 / n) for two correlations of n spins; the "
       "runs are Wald and Wolfowitz's z of runs above and below 10 frames, 0 for independent spins).\n\n"
       "| figure | the program's generator | an ideal generator | difference (spreads) | p-value | verdict |\n"
       "|---|---|---|---|---|---|\n";
  // The verdict comes from the p-value alone; the difference in spreads is printed for the reader
  // and is not judged here.
  for (const Compared& c : a.compared) {
    o << "| " << c.what << " | " << fixed(c.value, 5) << " | " << fixed(c.ideal, 5) << " | " << fixed(c.z, 2) << " | "
      << p_text(c.p) << " | " << verdict_of(c.p) << " |\n";
  }
  const BatteryRun& b = a.battery;
  o << "\n### A standard battery: dieharder\n\n";
  if (!b.ran) {
    o << "Not run: " << b.problem << ".\n\n";
  } else {
    int failed = 0, weak = 0;
    // Each comparison adds 1 when true and 0 when false. The words are the battery's own verdicts,
    // compared exactly; verdict_of is not used because its limits differ from dieharder's.
    for (const BatteryTest& t : b.tests) {
      failed += t.assessment == "FAILED";
      weak += t.assessment == "WEAK";
    }
    o << "Debian's dieharder 3, each test as `" << b.command << "` (raw input from standard input), fed the "
         "program's draws from srand("
      << a.seed << ") on, 15 bits a draw packed into an unbroken bit stream: the battery sees exactly the bits "
         "the game gets. Of " << b.tests.size() << " results, " << failed << (failed == 1 ? " fails" : " fail")
      << " and " << weak << (weak == 1 ? " is" : " are") << " weak (dieharder's own verdicts: weak below 0.005, failed below 0.000001 from either end).\n\n"
         "| test | -d | parameter | p-value | verdict |\n|---|---|---|---|---|\n";
    for (const BatteryTest& t : b.tests)
      o << "| " << t.name << " | " << t.number << " | " << t.ntup << " | " << fixed(t.p, 8) << " | " << t.assessment
        << " |\n";
    // A battery that ran can still carry a problem, so it is reported here as well as in the
    // branch for one that did not run. The newline before it closes the table.
    if (!b.problem.empty()) o << "\n" << b.problem << ".\n";
    std::string failing;
    // The separator goes in front of each name but the first, so two failures read "a, b". A test
    // that failed under two parameters is listed twice.
    for (const BatteryTest& t : b.tests)
      if (t.assessment == "FAILED") failing += (failing.empty() ? "" : ", ") + t.name;
    o << "\n";
    // The paragraph's periods follow from its own rule: bit 0 repeats every 2^17 = 131 072 draws,
    // and bit 2, the highest one a draw modulo 8 reads, every 2^19 = 524 288.
    if (!failing.empty()) {
      o << "Failed: " << failing << ". A failed test finds a pattern in the bit stream that independent bits "
           "would not show (a p-value near 1 fails too: counts more even than chance gives, as a generator "
           "that passes through all its states evenly makes them); it is no surprise in a generator of this "
           "kind. Its weakest bits are a draw's "
           "lowest: bit k of a draw is bit 16 + k of the state, which repeats every 2^(17 + k) draws, so the "
           "lowest bit of the draws repeats every 131 072 draws. The game takes every draw modulo 15, 8, 40, "
           "and the hold-back's draw modulo 8 reads only the three lowest bits. For a player the pattern "
           "matters where it reaches the money, and the sheet measures that directly: the stop and position "
           "counts, correlations and runs above, and the RTP over the generator's whole cycle for every line "
           "set in the long-run section. Where those fail, the player meets the pattern: the odds of a "
           "spin's stops and wins differ, by a little, from the machine's rules with ideal draws.\n\n";
    } else {
      // Weak results alone also lead here, since only a failed test puts a name in the list.
      o << "No test fails: the battery finds no pattern in the draws' bits.\n\n";
    }
  }
  // The two "known after" figures are shares from 0 to 1 that percent multiplies by 100, so 0.25
  // prints as 25.00 %. The other figures are plain counts and a mean.
  const Predictability& p = a.predictability;
  o << "### What a player can know\n\nStart-up seeds the generator with the low 16 bits of the clock's seconds, "
       "so a player who knows the second the program started knows every draw it will make, and with the "
       "buttons the player presses every stop and every win: the game is then no game of chance. Without the "
       "second: the "
    << grouped(p.seeds) << " seeds give " << grouped(p.distinctStarts)
    << " different start-up positions of the reels; the start-up picture leaves on average "
    << fixed(p.meanSeedsSharingStart, 2) << " seeds possible (at most " << p.mostSeedsSharingStart
    << "). After the first spin with all five lines bet the start and the first spin's rest tell "
    << percent(p.knownAfterOneSpin, 2) << " of the seeds apart from every other, after two spins "
    << percent(p.knownAfterTwoSpins, 2)
    << ": a player who has a table of the 65 536 games (a second of work for a computer) knows the rest "
       "of the game after a spin or two. This is what the seeding gives away, whatever the quality of the "
       "draws; a lab would call it a fault of the seeding, not of the generator's statistics.\n\n";
}

}  // namespace par
