// karmu_par: the machine's PAR sheet. See --help, and the README's section on the odds.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "par/options.h"
#include "par/report.h"
#include "par/sheet.h"
#include "par/sheet_json.h"

namespace {

namespace fs = std::filesystem;

// The plots are drawn by a Python script with matplotlib from par.json. Debian's python3 is
// preferred, as that is where python3-matplotlib installs.
bool make_plots(const fs::path& out) {
  // The system's python3 goes first by full path, as another python3 earlier on the PATH may not
  // see the packages Debian installs.
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string check = python + " -c 'import matplotlib' >/dev/null 2>&1";
  // Only the exit status of a bare import counts; its output is thrown away so that the one
  // message below is all the user sees.
  if (std::system(check.c_str()) != 0) {
    std::fprintf(stderr, "karmu_par: plots skipped: Python's matplotlib (python3-matplotlib) was not found\n");
    return false;
  }
  const std::string command = python + " '" KARMU_PAR_PLOTS "' '" + (out / "par.json").string() + "' '" +
                              out.string() + "'";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "karmu_par: plots skipped: the plotting script failed\n");
    return false;
  }
  return true;
}

// A file that cannot be opened leaves the stream failed, so the write does nothing and the result
// is false. Binary mode writes the line ends as they stand in the text.
bool write_file(const fs::path& file, const std::string& text) {
  std::ofstream f(file, std::ios::binary);
  f << text;
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  const par::ParsedOptions parsed = par::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  // The error is looked at before --help, so a bad argument ends with status 2 even when help was
  // asked for too. Failures after this point return 1.
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "karmu_par: %s\n", parsed.error.c_str());
    return 2;
  }
  const par::Options& o = parsed.options;
  if (o.help) {
    std::fputs(par::USAGE, stdout);
    return 0;
  }
  const fs::path out = o.outDir;
  std::error_code ec;
  fs::create_directories(out, ec);
  // The error code is not read: whether the folder is there afterwards decides, which also covers
  // one that existed before.
  if (!fs::is_directory(out)) {
    std::fprintf(stderr, "karmu_par: cannot make the folder %s\n", out.string().c_str());
    return 1;
  }
  try {
    const par::ParSheet sheet =
        par::build_sheet(o, [](const std::string& what) { std::fprintf(stderr, "karmu_par: %s\n", what.c_str()); });
    std::ostringstream json;
    par::write_sheet_json(sheet, json);
    // par.json must be on disk before make_plots, as the script reads it, and the report comes
    // last because it needs to know whether there are plots to show. Missing plots do not fail the
    // run.
    if (!write_file(out / "par.json", json.str())) throw std::runtime_error("cannot write par.json");
    const bool plots = make_plots(out);
    std::ostringstream report;
    par::write_report(sheet, plots, report);
    if (!write_file(out / "report.md", report.str())) throw std::runtime_error("cannot write report.md");
    // Standard output carries just the report's path, as progress and errors go to stderr, so a
    // script can capture it.
    std::printf("%s\n", (out / "report.md").string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "karmu_par: %s\n", e.what());
    return 1;
  }
  return 0;
}
