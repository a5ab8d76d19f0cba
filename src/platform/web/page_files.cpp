// The game's files in the page, made when they are first needed (see page_files.h), and the page
// program's main: it makes the player's folder and leaves the rest for later, so that the page
// can show its start button at once.
#include "platform/web/page_files.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "game/outcome.h"
#include "make_assets/assets.h"

#if !defined(KARMU_PAGE_DOS_FOLDER) || !defined(KARMU_PAGE_DATA_FOLDER)
#error "the page's build defines KARMU_PAGE_DOS_FOLDER and KARMU_PAGE_DATA_FOLDER"
#endif

namespace page {

namespace {

constexpr const char* ENGLISH_FOLDER = "en";

// The six pictures 'A'..'F', then the tune: the order the background makes them in (the tune
// last: it takes longest). The tune is the same for both machines.
constexpr int PICTURES = 6;
constexpr int TUNE = PICTURES;
constexpr int FILES = PICTURES + 1;

struct Made {
  std::array<bool, FILES> finnish{};
  std::array<bool, PICTURES> english{};
  bool runBegun = false;
};

Made& made() {
  static Made m;
  return m;
}

bool same_name(const std::string& a, const char* b) {
  size_t i = 0;
  for (; b[i] && i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && !b[i];
}

// File `k` (0..5 the pictures 'A'..'F', TUNE the tune) of the machine, when not made yet.
bool make(int k, bool english) {
  english = english && k < PICTURES;
  bool& done = english ? made().english[static_cast<size_t>(k)] : made().finnish[static_cast<size_t>(k)];
  if (done) return true;
  const char letter = static_cast<char>('A' + k);
  const int failed = k == TUNE ? art::write_tune(data_folder())
                     : english ? art::write_picture(english_folder(), letter, art::ENGLISH)
                               : art::write_picture(data_folder(), letter, art::FINNISH);
  if (failed != 0) {
    std::fprintf(stderr, "karmu: %s could not be made in %s\n",
                 k == TUNE ? game_tune_file().c_str() : game_picture_files()[static_cast<size_t>(k)].c_str(),
                 (english ? english_folder() : data_folder()).c_str());
    return false;
  }
  return done = true;
}

// The file the program opens under `name`, made first when it is one of the game's.
void make_on_opening(const char* name, bool english) {
  for (int k = 0; k < PICTURES; ++k) {
    if (same_name(game_picture_files()[static_cast<size_t>(k)], name)) make(k, english);
  }
  if (same_name(game_tune_file(), name)) make(TUNE, false);
}

void make_next(void*) {
  if (made().runBegun) return;
  for (int k = 0; k < FILES; ++k) {
    if (!made().finnish[static_cast<size_t>(k)]) {
      if (make(k, false)) emscripten_set_timeout(make_next, 0, nullptr);
      return;
    }
  }
}

}  // namespace

const std::filesystem::path& data_folder() {
  static const std::filesystem::path folder = KARMU_PAGE_DATA_FOLDER;
  return folder;
}

std::filesystem::path english_folder() { return data_folder() / ENGLISH_FOLDER; }

void make_files_while_idle() { emscripten_set_timeout(make_next, 0, nullptr); }

bool make_all_files(bool english) {
  bool all = true;
  for (int k = 0; k < FILES; ++k) all = make(k, false) && all;
  for (int k = 0; english && k < PICTURES; ++k) all = make(k, true) && all;
  return all;
}

void prepare_run(pc::DosFiles& files, const std::filesystem::path& playerFolder, bool english) {
  made().runBegun = true;
  files.set_folders(playerFolder, data_folder());
  files.set_language_folder(english ? english_folder() : std::filesystem::path());
  files.before_reading([english](const char* name) { make_on_opening(name, english); });
}

std::string take_language(std::vector<std::string>& args, bool& english) {
  static const std::string OPTION = "--lang";
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (args[i] == OPTION) {
      if (i + 1 == args.size()) return OPTION + " takes fi or en";
      value = args[++i];
    } else if (args[i].rfind(OPTION + "=", 0) == 0) {
      value = args[i].substr(OPTION.size() + 1);
    } else {
      rest.push_back(args[i]);
      continue;
    }
    if (value != "fi" && value != "en") return OPTION + " takes fi or en, not \"" + value + "\"";
    english = value == "en";
  }
  args = std::move(rest);
  return "";
}

}  // namespace page

// Makes every file of the machine (English: 1) at once; 1 when all are there. For the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE int karmu_make_files(int english) { return page::make_all_files(english == 1) ? 1 : 0; }

int main() {
  for (const std::filesystem::path& folder : {std::filesystem::path(KARMU_PAGE_DOS_FOLDER), page::english_folder()}) {
    std::error_code ec;
    if (!std::filesystem::create_directories(folder, ec) && ec) {
      std::fprintf(stderr, "karmu: the folder %s could not be made: %s\n", folder.c_str(), ec.message().c_str());
      return 1;
    }
  }
  page::make_files_while_idle();
  return 0;
}
