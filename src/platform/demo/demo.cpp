/*
 * Reads named files from a folder for a demo, either as fingerprints or with their whole content,
 * and checks file names against the plain DOS form. Both list builders go through read_whole and
 * return one entry per name in the given order, so a file that cannot be read still has an entry,
 * marked not present. Neither calls dos_file_name itself.
 */
#include "platform/demo/demo.h"

#include <cstdio>

#ifndef KARMU_VERSION
#error "the build defines KARMU_VERSION"
#endif

namespace pc {

const char* program_version() { return KARMU_VERSION; }

bool dos_file_name(const std::string& name) {
  const auto plain = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  };
  const size_t dot = name.find('.');
  const size_t stem = dot == std::string::npos ? name.size() : dot;
  const size_t extension = dot == std::string::npos ? 0 : name.size() - dot - 1;
  // "A." is refused for its empty extension, ".CFG" for its empty stem.
  if (stem == 0 || stem > 8 || extension > 3 || (dot != std::string::npos && extension == 0)) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    // Only the first dot is exempt, so "A.B.C" passes the length test (extension "B.C", 3) but
    // fails here at its second dot.
    if (i != dot && !plain(name[i])) return false;
  }
  return true;
}

bool read_whole(const std::filesystem::path& file, std::string& content) {
  std::error_code ec;
  // With the error code a missing file gives false, not an exception.
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  // C stdio rather than a file stream: the page links this, and streams would weigh much there.
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return false;
  content.clear();
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) content.append(buffer, got);
  // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must be
  // asked before the close.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  return !failed;
}

std::vector<DataPrint> data_prints(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  std::vector<DataPrint> prints;
  for (const std::string& name : names) {
    DataPrint p;
    p.name = name;
    std::string content;
    p.present = read_whole(folder / name, content);
    if (p.present) {
      p.size = content.size();
      p.print = fnv1a(content.data(), content.size());
    }
    prints.push_back(p);
  }
  return prints;
}

std::vector<PlayerFile> player_files(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  std::vector<PlayerFile> files;
  for (const std::string& name : names) {
    PlayerFile f;
    f.name = name;
    f.present = read_whole(folder / name, f.content);
    // A read that failed midway leaves the bytes read so far in content.
    if (!f.present) f.content.clear();
    files.push_back(f);
  }
  return files;
}

}  // namespace pc
