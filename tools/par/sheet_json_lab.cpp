// The parts of par.json that describe the machine, the lab's figures, the short runs and coin
// sessions, and the generator's assessment.
#include "game/machine.h"
#include "par/fast_spin.h"
#include "par/sheet_json.h"
#include "par/symbols.h"

namespace par {

// Adds two keys, "machine" and "generator", to the object the caller has open; it opens no root of
// its own and must be called between keys.
void write_machine_json(JsonWriter& j) {
  j.key("machine").begin_object().key("symbols").begin_array();
  for (const char* name : SYMBOL_NAMES) j.value(name);
  j.end_array().key("strips").begin_array();
  for (int r = 0; r < REEL_COUNT; ++r) {
    j.begin_array();
    // Strip positions start at 1 but JSON arrays at 0, so element 0 of each array is position 1.
    for (int position = 1; position <= STRIP_LENGTH; ++position) j.value(symbol_name(reelStrips[r][position]));
    j.end_array();
  }
  j.end_array().key("symbolCounts").begin_array();
  // The outer array goes by reel and the inner one by symbol number, in the order of the "symbols"
  // names above, so a reader can match counts to names by index.
  for (const std::vector<int>& reel : symbol_counts()) {
    j.begin_array();
    for (int c : reel) j.value(c);
    j.end_array();
  }
  j.end_array().key("payTable").begin_array();
  for (int row = 0; row < static_cast<int>(std::size(PAY_TABLE)); ++row) {
    j.begin_object().field("row", row).key("symbols").begin_array();
    for (int r = 0; r < REEL_COUNT; ++r) j.value(symbol_name(PAY_TABLE[row][r]));
    // The fourth entry of a pay table row is the pay, after the three symbols.
    j.end_array().field("pay", static_cast<int>(PAY_TABLE[row][3])).end_object();
  }
  j.end_array().key("payLines").begin_array();
  for (const auto& line : PAY_LINES) {
    j.begin_array();
    // int8_t is normally a character type, so the cast makes sure a number is written: -1 for the
    // top row, 0 for the middle and 1 for the bottom.
    for (int8_t offset : line) j.value(static_cast<int>(offset));
    j.end_array();
  }
  j.end_array().end_object();
  j.key("generator").begin_object().field("multiplier", static_cast<int64_t>(GENERATOR_MULTIPLIER));
  j.field("increment", static_cast<int64_t>(GENERATOR_INCREMENT)).field("stateBits", 32);
  // The number of different draws: 15 bits give 32 768 values, from 0 to 32 767.
  j.field("drawShift", DRAW_SHIFT).field("drawBits", DRAW_BITS).field("drawValues", 1 << DRAW_BITS);
  // The period is 2^32, which a 32-bit int can't hold, hence the 64-bit constant. The 65 536
  // start-up games are the 2^16 values of the 16-bit seed. These figures are written out here and
  // don't follow the constants above.
  j.field("period", INT64_C(4294967296)).field("seedBits", 16).field("startUpGames", 65536).end_object();
}

namespace {

// Writes one nested object under the given name, so the spin length with the hold-back and the one
// without it have the same shape.
void write_length(JsonWriter& j, const std::string& name, const SpinLength& l) {
  j.key(name).begin_object().field("frames", l.frames).field("refusals", l.refusals).end_object();
}

}  // namespace

void write_lab_json(const ParSheet& s, JsonWriter& j) {
  j.key("lab").begin_array();
  // One entry per line set, in the order fill_exact made them, so set 1 comes first.
  for (const LabFigures& l : s.lab) {
    j.begin_object().field("lineSet", l.lineSet).field("name", line_set_name(l.lineSet));
    j.field("topAward", l.topAward).field("topAwardOdds", l.topAwardOdds).field("sdPerMk", l.sdPerMk);
    j.field("volatilityIndex90", l.volatilityIndex).field("skewness", l.skewness);
    j.field("lag1Correlation", l.lag1Correlation).field("longRunSdPerMk", l.longRunSdPerMk);
    j.key("rows").begin_array();
    for (const RowShare& r : l.rows) {
      j.begin_object().field("lineShare", r.lineShare).field("setsBest", r.setsBest);
      j.field("bestShare", r.bestShare).end_object();
    }
    j.end_array().key("ranges").begin_array();
    // The low95 and high95 limits written here are also the ones build_sheet passes to range_runs
    // for the button sets.
    for (const RtpRange& r : l.ranges) {
      j.begin_object().field("spins", r.spins).field("sd", r.sd).field("low90", r.low90).field("high90", r.high90);
      j.field("low95", r.low95).field("high95", r.high95).end_object();
    }
    j.end_array();
    write_length(j, "spinLength", l.length);
    write_length(j, "spinLengthWithoutHoldBack", l.lengthWithoutHoldBack);
    j.end_object();
  }
  j.end_array();
}

void write_play_json(const ParSheet& s, JsonWriter& j) {
  j.key("rangeRuns").begin_array();
  for (size_t i = 0; i < s.rangeRuns.size(); ++i) {
    const RangeRuns& r = s.rangeRuns[i];
    // The line set is taken from the position in the list, so rangeRuns must hold one entry per
    // button set in the order of BUTTON_SETS, as build_sheet fills it.
    j.begin_object().field("lineSet", BUTTON_SETS[i]).key("ranges").begin_array();
    for (const SimulatedRange& x : r.ranges) {
      j.begin_object().field("spins", x.spins).field("runs", x.runs).field("low90", x.low90).field("high90", x.high90);
      j.field("low95", x.low95).field("high95", x.high95).field("belowNormal95", x.below);
      j.field("aboveNormal95", x.above).end_object();
    }
    const SeenSpins& seen = r.seen;
    j.end_array().key("seen").begin_object().field("spins", seen.spins).field("meanFrames", seen.meanFrames);
    j.field("longestFrames", seen.longest).field("frames999", seen.frames999);
    j.field("refusedShare", seen.refusedShare).field("refusalsPerSpin", seen.refusalsPerSpin).end_object();
    j.end_object();
  }
  j.end_array();
  const SessionCycle& c = s.sessions;
  // The coin value repeats the COIN constant inside play_session, and the two must change
  // together. With the default 4 coins a session brings in 20 mk.
  j.key("coinSessions").begin_object().field("coins", s.sessionPlan.coins).field("coinValue", 5);
  j.field("lineSet", s.sessionPlan.lineSet).field("seed", static_cast<int>(c.seed)).field("lead", c.lead);
  j.field("length", c.length).field("spins", c.spins).field("draws", static_cast<int64_t>(c.draws));
  j.field("rtp", c.rtp).end_object();
}

namespace {

// Writes an object without a key, so the caller must have an array open. "counts" and "expected"
// are parallel lists, to be compared cell by cell.
void write_chi_square(JsonWriter& j, const ChiSquare& x) {
  j.begin_object().field("what", x.what).field("statistic", x.statistic).field("freedom", x.freedom);
  j.field("p", x.p).field("idealP", x.idealP).key("counts").begin_array();
  for (int64_t c : x.counts) j.value(c);
  j.end_array().key("expected").begin_array();
  for (double e : x.expected) j.value(e);
  j.end_array().end_object();
}

}  // namespace

// Takes an assessment that exists; write_sheet_json checks the optional before calling.
void write_assessment_json(const Assessment& a, JsonWriter& j) {
  j.key("generatorAssessment").begin_object().field("seed", static_cast<int>(a.seed)).field("lineSet", a.lineSet);
  j.field("lead", a.lead).field("spins", a.spins).key("positions").begin_array();
  for (const ChiSquare& x : a.positions) write_chi_square(j, x);
  j.end_array().key("stops").begin_array();
  for (const ChiSquare& x : a.stops) write_chi_square(j, x);
  j.end_array().key("compared").begin_array();
  for (const Compared& c : a.compared) {
    j.begin_object().field("what", c.what).field("value", c.value).field("ideal", c.ideal).field("z", c.z);
    j.field("p", c.p).end_object();
  }
  const Predictability& p = a.predictability;
  // The first end_array closes "compared", which the loop above left open.
  j.end_array().key("predictability").begin_object().field("seeds", p.seeds);
  j.field("distinctStarts", p.distinctStarts).field("meanSeedsSharingStart", p.meanSeedsSharingStart);
  j.field("mostSeedsSharingStart", p.mostSeedsSharingStart).field("knownAfterOneSpin", p.knownAfterOneSpin);
  j.field("knownAfterTwoSpins", p.knownAfterTwoSpins).end_object();
  const BatteryRun& b = a.battery;
  // The battery is written whether or not it ran, so "tests" may be empty; "ran" and "problem"
  // tell the reader which case it is.
  j.key("battery").begin_object().field("ran", b.ran).field("command", b.command).field("problem", b.problem);
  j.key("tests").begin_array();
  for (const BatteryTest& t : b.tests) {
    j.begin_object().field("number", t.number).field("name", t.name).field("ntup", t.ntup).field("p", t.p);
    j.field("assessment", t.assessment).end_object();
  }
  // Closes the tests, the battery and the assessment, in that order; the root object is left for
  // write_sheet_json to close.
  j.end_array().end_object().end_object();
}

}  // namespace par
