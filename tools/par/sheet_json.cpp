/*
 * Writes a ParSheet as one JSON object, streaming it key by key through a single JsonWriter.
 * write_sheet_json opens the root and calls the helpers in turn, and each helper adds to whatever
 * object or array is open at that moment and closes what it opened itself. The exact parts come
 * first, so a sheet without simulated play can end early and still be complete JSON.
 */
#include "par/sheet_json.h"

#include <cstdio>

#include "par/json_writer.h"

namespace par {

namespace {

void write_wins(JsonWriter& j, const std::vector<WinShare>& wins) {
  j.key("wins").begin_array();
  for (const WinShare& w : wins) j.begin_object().field("win", w.win).field("probability", w.probability).end_object();
  j.end_array();
}

void write_main_figures(JsonWriter& j, const Figures& f) {
  j.field("rtp", f.rtp).field("hitRate", f.hitRate).field("bigWinRate", f.bigWinRate).field("sd", f.sd);
}

void write_exact(JsonWriter& j, const ExactSet& e) {
  const Figures& f = e.figures;
  j.begin_object().field("lineSet", f.lineSet).field("name", line_set_name(f.lineSet)).field("lines", lines_in(f.lineSet));
  write_main_figures(j, f);
  // A difference in percentage points, positive when the hold-back lowers the return: 0.95 without
  // it and 0.93 with it give 2.
  j.field("holdBackCostPoints", 100 * (e.withoutHoldBack.rtp - f.rtp));
  j.key("withoutHoldBack").begin_object();
  write_main_figures(j, e.withoutHoldBack);
  j.end_object();
  write_wins(j, f.wins);
  j.key("rowHits").begin_array();
  for (double h : f.rowHits) j.value(h);
  j.end_array();
  j.field("chainSpins", e.chain.spins).field("chainResidual", e.chain.residual).end_object();
}

// Puts the estimate's interval next to the exact figure it should cover; "inside" records whether
// it does.
void write_estimate(JsonWriter& j, const std::string& name, const Estimate& e, double exact) {
  j.key(name).begin_object().field("value", e.value).field("low", e.low).field("high", e.high);
  j.field("exact", exact).field("inside", e.holds(exact)).end_object();
}

void write_simulated(JsonWriter& j, const SimulatedSet& s, const Figures& x) {
  const EstimatedFigures& f = s.figures;
  j.begin_object().field("lineSet", f.lineSet).field("name", line_set_name(f.lineSet)).field("lines", lines_in(f.lineSet));
  j.field("spins", f.spins).field("workers", s.workers).field("fastModelMismatches", s.fastModelMismatches);
  j.field("winMismatches", f.winMismatches);
  write_estimate(j, "rtp", f.rtp, x.rtp);
  write_estimate(j, "hitRate", f.hitRate, x.hitRate);
  write_estimate(j, "bigWinRate", f.bigWinRate, x.bigWinRate);
  write_estimate(j, "sd", f.sd, x.sd);
  j.key("wins").begin_array();
  // The estimated shares carry no win amount of their own here: winShares[i] belongs to x.wins[i],
  // and rowHits below pairs up in the same way. So `x` must be the exact figures the estimate was
  // made from.
  for (size_t i = 0; i < x.wins.size(); ++i) {
    j.begin_object().field("win", x.wins[i].win);
    write_estimate(j, "probability", f.winShares[i], x.wins[i].probability);
    j.end_object();
  }
  j.end_array();
  j.key("rowHits").begin_array();
  for (size_t row = 0; row < x.rowHits.size(); ++row) {
    j.begin_object().field("row", static_cast<int>(row));
    write_estimate(j, "perSpin", f.rowHits[row], x.rowHits[row]);
    j.end_object();
  }
  j.end_array();
  j.key("runningRtp").begin_array();
  // Each point is a two-element array, the spins first and then the RTP so far.
  for (const auto& [spins, rtp] : f.runningRtp) j.begin_array().value(spins).value(rtp).end_array();
  j.end_array().end_object();
}

void write_cycle(JsonWriter& j, const CycleFigures& c) {
  char key[24];
  // The key goes out as text because 14 hex digits span 56 bits, while a JSON number read as a
  // double is exact only up to 2^53. The zero padding gives keys of up to 56 bits the same length.
  std::snprintf(key, sizeof key, "%014llx", static_cast<unsigned long long>(c.smallestKey));
  j.begin_object().field("seed", static_cast<int>(c.seed)).field("lineSet", c.lineSet);
  j.field("name", line_set_name(c.lineSet)).field("lead", c.lead).field("length", c.length);
  // The divisor is 2^32, the generator's period, so 8 589 934 592 draws come out as 2 rounds.
  j.field("draws", static_cast<int64_t>(c.draws)).field("generatorRounds", static_cast<double>(c.draws) / 4294967296.0);
  j.field("smallestState", std::string(key)).field("rtp", c.rtp).field("hitRate", c.hitRate);
  j.field("bigWinRate", c.bigWinRate).field("sd", c.sd);
  write_wins(j, c.wins);
  j.end_object();
}

void write_players(JsonWriter& j, const std::string& name, const PlayerRuns& p) {
  j.key(name).begin_object().field("players", p.players).field("doubled", p.doubledShare);
  // Takes the last entry as the longest life, which relies on spinsLasted being in ascending
  // order. With no entries it writes 0, since back() on an empty vector is undefined.
  j.field("meanSpins", p.meanSpins).field("longest", p.spinsLasted.empty() ? 0 : p.spinsLasted.back());
  j.key("quantiles").begin_array();
  for (double q : LIFE_QUANTILES) j.begin_object().field("share", q).field("spins", p.quantile(q)).end_object();
  j.end_array().key("lastingAtLeast").begin_array();
  for (int64_t mark : LIFE_MARKS) j.begin_object().field("spins", mark).field("share", p.share_lasting(mark)).end_object();
  j.end_array().end_object();
}

}  // namespace

void write_sheet_json(const ParSheet& s, std::ostream& out) {
  JsonWriter j(out);
  j.begin_object();
  j.key("options").begin_object().field("spins", s.options.spins).field("seed", static_cast<int>(s.options.seed));
  j.field("idealRng", s.options.idealRng).end_object();
  j.key("rules").begin_object().field("stopOdds", s.stopOdds).field("holdBackOdds", s.holdBackOdds);
  j.field("holdBackDivisor", s.holdBackDivisor).field("rtpAllLinesStopOddsOneIn15", s.rtpStopOddsOneIn15).end_object();
  j.key("buttonSets").begin_array();
  for (int set : BUTTON_SETS) j.value(set);
  j.end_array();
  write_machine_json(j);
  j.key("exact").begin_array();
  for (const ExactSet& e : s.exact) write_exact(j, e);
  j.end_array();
  write_lab_json(s, j);
  // All the keys in EXACT_PARTS have been written by now. An exact-only sheet ends here with the
  // root closed, so readers must expect the later keys to be absent.
  if (!s.has_play()) {
    j.end_object();
    return;
  }
  write_play_json(s, j);
  j.key("simulated").begin_array();
  // The exact counterpart is found by line set and not by index, since `simulated` holds only the
  // button sets while `exact` holds all 31.
  for (const SimulatedSet& sim : s.simulated) write_simulated(j, sim, s.exact_of(sim.figures.lineSet).figures);
  j.end_array();
  j.key("cycles").begin_array();
  for (const CycleFigures& c : s.cycles) write_cycle(j, c);
  j.end_array();
  // This object stays open over the next statements, so that both groups of players are written
  // inside it.
  j.key("bankroll").begin_object().field("money", s.bankroll.money).field("lineSet", s.bankroll.lineSet);
  j.field("target", s.bankroll.target).field("exactDoubled", s.doubling.doubled);
  j.field("exactRuined", s.doubling.ruined).field("exactSpinsFollowed", s.doubling.spins);
  write_players(j, "idealPlayers", s.idealPlayers);
  write_players(j, "seedPlayers", s.seedPlayers);
  j.end_object();
  // Without an assessment the key is left out altogether, not written as null.
  if (s.assessment) write_assessment_json(*s.assessment, j);
  j.end_object();
}

}  // namespace par
