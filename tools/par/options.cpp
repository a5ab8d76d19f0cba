/*
 * Reads the command line in one pass from left to right into an Options that starts with the
 * defaults. Options that take a value use up the next argument, and numbers go through
 * whole_number, which checks form and range together. The first error ends the pass and leaves its
 * text in the result, so a caller must look at error before it uses the options. An option given
 * twice keeps its last value.
 */
#include "par/options.h"

#include <charconv>

#include "par/estimates.h"

namespace par {

// A const at namespace scope is local to its file by default; the extern declaration in the header
// gives this one external linkage, so main can use it.
const char* const USAGE =
    "Usage: karmu_par [--spins N] [--seed S] [--ideal-rng] [--workers W] [--assess-generator] [--out DIR]\n"
    "Writes the machine's PAR sheet: its exact odds from its own rules, checked against spins of\n"
    "its own code, into DIR as report.md, par.json and PNG plots.\n"
    "\n"
    "  --spins N    spins of the game's code for each of the five line sets of the buttons\n"
    "               (line 1, lines 1-2, ..., all five); at least 1000, default 1000000\n"
    "  --seed S     the seed start-up gives the program's generator, 0..65535, default 1\n"
    "  --ideal-rng  the spins draw from an ideal generator instead of the program's\n"
    "  --workers W  worker processes and threads, 1..256; default one per processor\n"
    "  --assess-generator\n"
    "               also assess the program's generator: counts over its whole cycle and\n"
    "               dieharder's battery over its raw draws (slow; needs dieharder)\n"
    "  --out DIR    the folder for the files, made when missing; default the current folder\n"
    "  --help       this text\n";

namespace {

bool whole_number(const std::string& text, int64_t low, int64_t high, int64_t& value) {
  // from_chars takes no leading space or plus sign and stops at the first character that does not
  // fit. With the test for the end, "12x" and an empty text are refused, and a number too large
  // for 64 bits comes back as an error.
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && at == end && value >= low && value <= high;
}

// A whole number from low to high, or the error that says so.
bool number_in_range(const std::string& option, const std::string& text, int64_t low, int64_t high, int64_t& value,
                     std::string& error) {
  if (whole_number(text, low, high, value)) return true;
  error = option + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
          text + "'";
  return false;
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takesValue = a == "--spins" || a == "--seed" || a == "--out" || a == "--workers";
    // Tested before the branches, so that args[++i] below stays inside the list. The next argument
    // is taken as the value whatever it looks like: "--out --help" names a folder called --help.
    if (takesValue && i + 1 == args.size()) {
      parsed.error = a + " needs a value";
      return parsed;
    }
    int64_t value = 0;
    if (a == "--help" || a == "-h") {
      // The pass goes on after --help, so a later bad argument is still reported.
      o.help = true;
    } else if (a == "--ideal-rng") {
      o.idealRng = true;
    } else if (a == "--assess-generator") {
      o.assessGenerator = true;
    } else if (a == "--workers") {
      // The range starts at 1, so 0 keeps its meaning of one worker per processor and comes only
      // from the default.
      if (!number_in_range(a, args[++i], 1, 256, value, parsed.error)) return parsed;
      o.workers = static_cast<int>(value);
    } else if (a == "--spins") {
      // The increment moves i on to the value, so args[i] in the message is the text that was
      // refused.
      if (!whole_number(args[++i], MIN_SPINS, INT64_C(1) << 40, value)) {
        parsed.error = "--spins needs a whole number of at least " + std::to_string(MIN_SPINS) + ", not '" + args[i] + "'";
        return parsed;
      }
      o.spins = value;
    } else if (a == "--seed") {
      if (!number_in_range(a, args[++i], 0, 65535, value, parsed.error)) return parsed;
      // The range check above makes the narrowing lossless.
      o.seed = static_cast<uint16_t>(value);
    } else if (a == "--out") {
      o.outDir = args[++i];
      if (o.outDir.empty()) {
        parsed.error = "--out needs a folder name";
        return parsed;
      }
    } else {
      parsed.error = "unknown argument '" + a + "' (see --help)";
      return parsed;
    }
  }
  return parsed;
}

}  // namespace par
