// The English machine's layer of the data folder: when it is chosen (--lang, else the locale),
// where it is found, and the order in which the DOS files read the player's folder, the layer and
// the data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/game_folders.h"
#include "platform/headless.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

void write_pictures(const fs::path& folder, int count = 6) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) std::ofstream(folder / (std::string("KARMU_") + static_cast<char>('A' + i) + ".PCX")) << "p";
}

struct ChoiceCase {
  std::optional<std::string> lang;
  const char* locale;
  bool english;
};

TEST(LanguageLayer, EnglishIsChosenByTheOptionElseByAnEnglishLocale) {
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
  const Case cases[] = {
      {"English with the six pictures", 6, "en", true},
      {"Finnish chosen", 6, "fi", false},
      {"English, five pictures only", 5, "en", false},
      {"English, no folder", -1, "en", false},
  };
  for (const Case& c : cases) {
    TestFolder root;
    write_pictures(root / "data");
    if (c.englishPictures >= 0) write_pictures(root / "data" / "en", c.englishPictures);
    pc::FolderSearch s;
    s.dir = root / "player";
    s.data = root / "data";
    s.language = c.lang;
    pc::GameFolders found;
    std::string error;
    ASSERT_TRUE(pc::find_game_folders(s, found, error)) << error;
    EXPECT_EQ(found.data, root / "data") << c.what;
    EXPECT_EQ(found.language, c.layer ? root / "data" / "en" : fs::path()) << c.what;
  }
}

std::string read_all(const char* name) {
  pc::File* f = pc::fopen(name, "rb");
  if (f == nullptr) return "<" + std::string(pc::file_error_text()) + ">";
  std::string bytes;
  for (int c; (c = pc::fgetc(f)) >= 0;) bytes += static_cast<char>(c);
  pc::fclose(f);
  return bytes;
}

TEST(LanguageLayer, IsReadAfterThePlayersFolderAndBeforeTheDataFolderAndNeverWritten) {
  TestFolder player, language, data;
  pc::HeadlessMachine m;
  m.pc().files().set_folders(player.path(), data.path());
  m.pc().files().set_language_folder(language.path());
  data.write("KARMU_A.PCX", "finnish a");
  data.write("KARMU_B.PCX", "finnish b");
  data.write("karmu.wav", "tune");
  language.write("karmu_a.pcx", "english a");
  language.write("KARMU_B.PCX", "english b");
  player.write("KARMU_B.PCX", "player b");
  EXPECT_EQ(read_all("KARMU_A.PCX"), "english a");  // any case, as in the other layers
  EXPECT_EQ(read_all("KARMU_B.PCX"), "player b");
  EXPECT_EQ(read_all("KARMU.WAV"), "tune");  // what the layer lacks comes from the data folder
  // A write goes to the player's folder; the layer keeps its file.
  pc::File* f = pc::fopen("KARMU_A.PCX", "wb");
  ASSERT_NE(f, nullptr);
  pc::fputc('x', f);
  pc::fclose(f);
  EXPECT_EQ(player.read("KARMU_A.PCX"), "x");
  EXPECT_EQ(language.read("karmu_a.pcx"), "english a");
  // Without the layer the data folder is read again.
  m.pc().files().set_language_folder({});
  EXPECT_EQ(pc::remove("KARMU_A.PCX"), 0);
  EXPECT_EQ(read_all("KARMU_A.PCX"), "finnish a");
}

}  // namespace
