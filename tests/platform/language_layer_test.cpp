// The English machine's layer of the data folder: when it is chosen (--lang, else the locale) and
// where it is found (the DOS files' reading order with it is tested with the DOS files).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/port/game_folders.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

// Creates the folder, parents included, and writes `count` one-byte files, KARMU_A.PCX onwards;
// the default of 6 ends at KARMU_F.PCX. A count of 0 still leaves an empty folder behind. The
// content is no real picture, so the tests below rest on the files being there under these names.
void write_pictures(const fs::path& folder, int count = 6) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) std::ofstream(folder / (std::string("KARMU_") + static_cast<char>('A' + i) + ".PCX")) << "p";
}

// An empty `lang` means the option was not given, which differs from a locale that is null (unset)
// or an empty string.
struct ChoiceCase {
  std::optional<std::string> lang;
  const char* locale;
  bool english;
};

TEST(LanguageLayer, EnglishIsChosenByTheOptionElseByAnEnglishLocale) {
  // Without the option, "en" counts when the string ends there or goes on with '_', '.' or '@';
  // "eng" and "enUS" go on with a letter and do not. With the option the locale has no say: "fi"
  // beats en_GB.UTF-8.
  const ChoiceCase cases[] = {
      {std::nullopt, nullptr, false},          {std::nullopt, "", false},
      {std::nullopt, "C", false},              {std::nullopt, "POSIX", false},
      {std::nullopt, "C.UTF-8", false},        {std::nullopt, "fi_FI.UTF-8", false},
      {std::nullopt, "en", true},              {std::nullopt, "en_GB.UTF-8", true},
      {std::nullopt, "en_US", true},           {std::nullopt, "en.UTF-8", true},
      {std::nullopt, "en@euro", true},         {std::nullopt, "eng", false},
      {std::nullopt, "enUS", false},           {std::string("en"), nullptr, true},
      {std::string("en"), "fi_FI.UTF-8", true}, {std::string("fi"), "en_GB.UTF-8", false},
      {std::string("fi"), nullptr, false},
  };
  for (const ChoiceCase& c : cases) {
    pc::FolderSearch s;
    s.language = c.lang;
    s.locale = c.locale;
    EXPECT_EQ(pc::english_chosen(s), c.english) << c.lang.value_or("-") << " " << (c.locale ? c.locale : "(unset)");
  }
}

TEST(LanguageLayer, IsTheDataFoldersEnglishFolderWhenThatHoldsTheSixPictures) {
  struct Case {
    const char* what;
    int englishPictures;  // written into data/en; -1: no folder
    const char* lang;
    bool layer;
  };
  // The last three cases each break one condition of the first: the language, the number of
  // pictures, the folder itself.
  const Case cases[] = {
      {"English with the six pictures", 6, "en", true},
      {"Finnish chosen", 6, "fi", false},
      {"English, five pictures only", 5, "en", false},
      {"English, no folder", -1, "en", false},
  };
  for (const Case& c : cases) {
    TestFolder root;
    write_pictures(root / "data");
    // The call is skipped for -1 because even a count of 0 would create data/en.
    if (c.englishPictures >= 0) write_pictures(root / "data" / "en", c.englishPictures);
    pc::FolderSearch s;
    s.dir = root / "player";
    s.data = root / "data";
    s.language = c.lang;
    pc::GameFolders found;
    std::string error;
    // A layer that is not chosen or not complete is no error: the search still succeeds, `data` is
    // set as usual and `language` stays an empty path.
    ASSERT_TRUE(pc::find_game_folders(s, found, error)) << error;
    EXPECT_EQ(found.data, root / "data") << c.what;
    EXPECT_EQ(found.language, c.layer ? root / "data" / "en" : fs::path()) << c.what;
  }
}

}  // namespace
