// The committed sheet (docs/par/par.json) against the exact part of karmu_par run now, figure by
// figure: a change to the reels, the pay table, the pay lines or the spin's rules that leaves the
// sheet as it was fails here with the figures that differ and the command that remakes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "par/json_flat.h"
#include "par/sheet.h"
#include "par/sheet_json.h"

namespace {

using partest::JsonFlattener;
using Flat = std::map<std::string, std::string>;

constexpr const char* REMAKE =
    "cmake --build build --target karmu_par && build/tools/karmu_par --workers 6 --assess-generator --out docs/par";

// The part of the exact sheet a figure's path is in (its place in EXACT_PARTS), or -1.
int exact_part(const std::string& path) {
  int index = 0;
  for (const char* part : par::EXACT_PARTS) {
    const std::string p = part;
    if (path.compare(0, p.size(), p) == 0 && (path.size() == p.size() || path[p.size()] == '.' || path[p.size()] == '['))
      return index;
    ++index;
  }
  return -1;
}

bool in_exact_part(const std::string& path) { return exact_part(path) >= 0; }

// Two figures agree when they are the same text, or numbers equal to 10 significant digits (the
// sheet writes 12; the last may differ between compilers' rounding).
bool agree(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char* endA = nullptr;
  char* endB = nullptr;
  const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
  if (*endA != '\0' || *endB != '\0' || endA == a.c_str() || endB == b.c_str()) return false;
  return std::fabs(x - y) <= 1e-10 * std::max(std::fabs(x), std::fabs(y)) + 1e-15;
}

// The figures of the exact part that differ, are missing or are new, by name: the machine's
// tables first, as a change there is the cause of the rest.
std::vector<std::string> differences(const Flat& committed, const Flat& now) {
  std::vector<std::string> names;
  for (int part = 0; part < static_cast<int>(std::size(par::EXACT_PARTS)); ++part) {
    for (const auto& [path, value] : now) {
      if (exact_part(path) != part) continue;
      const auto it = committed.find(path);
      if (it == committed.end()) {
        names.push_back(path + " (not in the committed sheet)");
      } else if (!agree(it->second, value)) {
        names.push_back(path + ": committed " + it->second + ", now " + value);
      }
    }
    for (const auto& [path, value] : committed)
      if (exact_part(path) == part && !now.count(path)) names.push_back(path + " (no longer made)");
  }
  return names;
}

Flat flat_of(const std::string& text) { return JsonFlattener(text).flatten(); }

TEST(CommittedSheet, ComparesFigureByFigure) {
  const Flat a = flat_of(R"({"exact": [{"rtp": 0.5, "name": "1"}], "lab": [], "options": {"spins": 5}})");
  Flat b = a;
  EXPECT_TRUE(differences(a, b).empty());
  b["options.spins"] = "7";  // outside the exact part
  b["exact[0].rtp"] = "0.50000000000001";  // within the digits compared
  EXPECT_TRUE(differences(a, b).empty());
  b["exact[0].rtp"] = "0.5001";
  b["exact[0].sd"] = "2";
  const std::vector<std::string> names = differences(a, b);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "exact[0].rtp: committed 0.5, now 0.5001");
  EXPECT_EQ(names[1], "exact[0].sd (not in the committed sheet)");
  EXPECT_EQ(differences(b, a).size(), 2u);
  EXPECT_THROW(flat_of("{\"a\": [1, 2"), std::runtime_error);
}

TEST(CommittedSheet, MatchesTheExactFiguresOfTheCode) {
  const char* source = std::getenv("KARMU_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "KARMU_SOURCE_DIR names the source tree";
  std::ifstream file(std::string(source) + "/docs/par/par.json", std::ios::binary);
  ASSERT_TRUE(file) << "docs/par/par.json is missing; make it with: " << REMAKE;
  std::stringstream committed;
  committed << file.rdbuf();
  std::ostringstream now;
  par::write_sheet_json(par::build_exact_sheet(par::Options{}), now);
  const Flat was = flat_of(committed.str()), is = flat_of(now.str());
  const std::vector<std::string> names = differences(was, is);
  std::string list;
  for (size_t i = 0; i < names.size() && i < 40; ++i) list += "\n  " + names[i];
  if (names.size() > 40) list += "\n  ... and " + std::to_string(names.size() - 40) + " more";
  EXPECT_TRUE(names.empty()) << "docs/par/par.json is stale: " << names.size() << " figures differ from the code:"
                             << list << "\nRemake the sheet with: " << REMAKE;
  // The exact part is all there: the comparison is not of two empty lists.
  EXPECT_GT(std::count_if(is.begin(), is.end(), [](const auto& kv) { return in_exact_part(kv.first); }), 4000);
}

}  // namespace
