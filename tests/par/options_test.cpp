// The command line of karmu_par.
#include <gtest/gtest.h>

#include "par/options.h"

namespace {

using par::parse_options;

// Passes argument lists to parse_options, without a program name, and checks the two things it
// returns: the options, and an error text that is empty when everything was understood.
TEST(Options, ValuesThatAreUnderstood) {
  par::Options o = parse_options({}).options;
  EXPECT_EQ(o.spins, 1000000);
  EXPECT_EQ(o.seed, 1);
  EXPECT_FALSE(o.idealRng);
  EXPECT_EQ(o.outDir, ".");
  // 0 can only mean that no --workers was given, since the command line refuses 0.
  EXPECT_EQ(o.workers, 0);
  EXPECT_FALSE(o.assessGenerator);
  const par::ParsedOptions p = parse_options(
      {"--spins", "5000", "--seed", "65535", "--ideal-rng", "--out", "x/y", "--workers", "6", "--assess-generator"});
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.options.workers, 6);
  EXPECT_TRUE(p.options.assessGenerator);
  EXPECT_EQ(p.options.spins, 5000);
  EXPECT_EQ(p.options.seed, 65535);
  EXPECT_TRUE(p.options.idealRng);
  EXPECT_EQ(p.options.outDir, "x/y");
  EXPECT_TRUE(parse_options({"--help"}).options.help);
}

// Numbers lie just outside the accepted ranges: 999 under 1000, 65536 over 65535, 0 and 257 around
// 1 to 256. 12x must be refused whole, not read as 12. A flag with nothing after it gets another
// message than one with a bad value.
TEST(Options, EachMistakeIsToldInOneLine) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--spins", "999"}, "--spins needs a whole number of at least 1000, not '999'"},
      {{"--spins", "12x"}, "--spins needs a whole number of at least 1000, not '12x'"},
      {{"--seed", "-1"}, "--seed needs a whole number from 0 to 65535, not '-1'"},
      {{"--seed", "65536"}, "--seed needs a whole number from 0 to 65535, not '65536'"},
      {{"--seed"}, "--seed needs a value"},
      {{"--out", ""}, "--out needs a folder name"},
      {{"--fast"}, "unknown argument '--fast' (see --help)"},
      {{"--workers", "0"}, "--workers needs a whole number from 1 to 256, not '0'"},
      {{"--workers", "257"}, "--workers needs a whole number from 1 to 256, not '257'"},
      {{"--workers"}, "--workers needs a value"},
  };
  for (const auto& [args, error] : cases) EXPECT_EQ(parse_options(args).error, error);
}

}  // namespace
