/*
 * Works out the default screenshot folder from text and environment values handed in by the
 * caller; no file is read here. user_dirs_file names the file whose text pictures_folder then
 * searches, and default_screenshot_folder puts that result between an explicit folder and the
 * player's usual one.
 */
#include "platform/port/pictures_folder.h"

namespace pc {

namespace fs = std::filesystem;

fs::path pictures_folder(const std::string& userDirs, const char* home) {
  const std::string key = "XDG_PICTURES_DIR=";
  fs::path found;
  size_t start = 0;
  while (start < userDirs.size()) {
    size_t end = userDirs.find('\n', start);
    if (end == std::string::npos) end = userDirs.size();
    std::string line = userDirs.substr(start, end - start);
    start = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, key.size(), key) != 0) continue;
    std::string value = line.substr(first + key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    // The value is quoted; only "$HOME/..." and absolute paths are the file's own forms.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // With home "/home/me", "$HOME/Pictures" becomes "/home/me/Pictures". The test of the sixth
    // character keeps "$HOMEX/a" from matching; it then fails the test for an absolute path and is
    // skipped.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      if (!home || !*home) continue;
      value = std::string(home) + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    found = value;  // the last line for it counts
  }
  // The home folder itself turns the pictures folder off.
  auto bare = [](const fs::path& p) {
    // Normalizing and dropping end slashes makes "/home/me/" equal "/home/me"; a lone "/" stays.
    // The comparison is of text, so links are not followed.
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  if (found.empty() || (home && *home && bare(home) == bare(found))) return {};
  return found;
}

fs::path user_dirs_file(const char* xdgConfigHome, const char* home) {
  if (xdgConfigHome && *xdgConfigHome && fs::path(xdgConfigHome).is_absolute()) {
    return fs::path(xdgConfigHome) / "user-dirs.dirs";
  }
  if (home && *home) return fs::path(home) / ".config" / "user-dirs.dirs";
  return {};
}

fs::path default_screenshot_folder(const FolderSearch& search, const std::string& userDirs) {
  if (search.dir) return *search.dir;
  const fs::path pictures = pictures_folder(userDirs, search.home);
  if (!pictures.empty()) return pictures / "Karmu";
  const std::optional<fs::path> player = usual_player_folder(search);
  return player ? *player / "screenshots" : fs::path();
}

}  // namespace pc
