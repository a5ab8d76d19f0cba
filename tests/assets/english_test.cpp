// The English machine beside the Finnish one: each English picture is its Finnish twin with other
// words. Same size and palette, the lamps, the reels' colour and the intro's colour flow at the
// same pixels, every control and every region the game cuts where it was, and only the places of
// words different; the game prints the same texts with either set.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/main.h"
#include "game/outcome.h"
#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "make_assets/assets.h"
#include "platform/headless_host.h"
#include "support/scripted_game.h"
#include "support/test_folder.h"

namespace {

struct Area {
  int x1, y1, x2, y2;  // corners inclusive
  bool holds(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

struct Loaded {
  int status = -1;
  std::vector<uint8_t> pixels;  // as load_pcx drew them
  std::array<uint8_t, 768> palette{};
  std::string file;
  int at(int x, int y) const { return pixels[static_cast<size_t>(y * 320 + x)]; }
  std::vector<uint8_t> cut(const Area& a) const {
    std::vector<uint8_t> v;
    for (int y = a.y1; y <= a.y2; ++y)
      for (int x = a.x1; x <= a.x2; ++x) v.push_back(static_cast<uint8_t>(at(x, y)));
    return v;
  }
};

// The places of words on each picture: the only pixels in which the twins may differ.
std::vector<Area> word_areas(char letter) {
  // A button's face, where its label is, with the inner ring of its bevel (a pressed label of
  // five letters reaches it).
  auto face = [](int x, int y) { return Area{x + 3, y + 3, x + 32, y + 12}; };
  switch (letter) {
    case 'A':
      return {{60, 55, 156, 62},                       // under the name
              {139, 10, 169, 18},                      // the how-to-play plaque
              {236, 5, 276, 12},                       // over the quit button
              {252, 75, 314, 82},  {252, 106, 314, 113}, {252, 137, 314, 144},  // counters
              face(230, 53),       face(268, 176),                           // collect, spin
              {221, 186, 267, 193}};                   // the price of a line
    case 'B':
      return {face(181, 35), face(217, 35), face(181, 52), face(217, 52), face(181, 86), face(217, 86)};
    case 'C':
      return {{0, 0, 319, 10}};  // the heading; the table itself is the same
    case 'D':
      return {{0, 0, 319, 92},        // the machine's lower front (not cut by the game)
              {147, 110, 217, 117}};  // over the tray
    case 'E':
      return {{60, 96, 260, 116}, {0, 186, 319, 199}};  // under the name; the line at the bottom
    default:
      return {{2, 2, 317, 27}, {3, 28, 230, 182}, {230, 34, 317, 44}, {230, 108, 317, 150}, {3, 184, 317, 196}};
  }
}

// The hot rectangles of the machine's controls.
const Area HOT_LINES[5] = {{15, 175, 47, 188}, {58, 175, 90, 188}, {101, 175, 133, 188}, {144, 175, 176, 188},
                           {187, 175, 219, 188}};
const Area HOT_SPIN = {269, 177, 301, 190}, HOT_COLLECT = {231, 54, 263, 67}, HOT_COIN5 = {232, 12, 237, 37},
           HOT_COIN1 = {274, 13, 279, 36}, HOT_PAGE_C = {287, 51, 303, 69}, HOT_QUIT = {248, 16, 264, 28},
           HOT_PAGE_F = {137, 8, 171, 20};

class EnglishTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TestFolder();
    writeStatus_ = art::write_game_assets(folder_->path()) | art::write_pictures(folder_->path() / "en", art::ENGLISH);
    load(folder_->path(), finnish_);
    load(folder_->path() / "en", english_);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static void load(const std::filesystem::path& folder, std::map<char, Loaded>& into) {
    pc::HeadlessHost m;
    m.pc().files().set_working_folder(folder);
    for (int i = 0; i < 6; ++i) {
      Loaded& p = into[static_cast<char>('A' + i)];
      p.status = load_pcx(game_picture_files()[i].c_str());
      p.pixels.assign(m.pc().vga().memory(), m.pc().vga().memory() + 64000);
      std::copy(basePalette.rgb, basePalette.rgb + 768, p.palette.begin());
      p.file = TestFolder::read_path(folder / game_picture_files()[i]);
    }
  }
  static const Loaded& fi(char letter) { return finnish_.at(letter); }
  static const Loaded& en(char letter) { return english_.at(letter); }

  static TestFolder* folder_;
  static int writeStatus_;
  static std::map<char, Loaded> finnish_, english_;
};

TestFolder* EnglishTest::folder_ = nullptr;
int EnglishTest::writeStatus_ = -1;
std::map<char, Loaded> EnglishTest::finnish_, EnglishTest::english_;

const char LETTERS[] = {'A', 'B', 'C', 'D', 'E', 'F'};

TEST_F(EnglishTest, EveryPictureLoadsWithItsTwinsSizeAndPalette) {
  ASSERT_EQ(writeStatus_, 0);
  for (char p : LETTERS) {
    ASSERT_EQ(en(p).status, 0) << p;
    ASSERT_EQ(fi(p).status, 0) << p;
    // The header (its size among it) and the palette at the end of the file are the twin's.
    EXPECT_EQ(en(p).file.substr(0, 128), fi(p).file.substr(0, 128)) << p;
    EXPECT_EQ(en(p).file.substr(en(p).file.size() - 769), fi(p).file.substr(fi(p).file.size() - 769)) << p;
    EXPECT_EQ(en(p).palette, fi(p).palette) << p;
  }
}

TEST_F(EnglishTest, UsesTheSameEntriesAndEachPlaceOfWordsKeepsItsLamps) {
  for (char p : LETTERS) {
    const std::set<uint8_t> usedFi(fi(p).pixels.begin(), fi(p).pixels.end());
    const std::set<uint8_t> usedEn(en(p).pixels.begin(), en(p).pixels.end());
    EXPECT_EQ(usedEn, usedFi) << p;
    // The lamps (240..253) blink and the reels' colour (255) is see-through in the symbols; the
    // intro's flow (223..254) moves. Outside the places of words their pixels are the same in
    // both (the next test); a place of words keeps the ones it had, as a label on a lamp's face.
    const int reserved = p == 'E' ? 223 : 240;
    for (const Area& a : word_areas(p)) {
      std::set<uint8_t> fiHas, enHas;
      for (uint8_t v : fi(p).cut(a)) if (v >= reserved) fiHas.insert(v);
      for (uint8_t v : en(p).cut(a)) if (v >= reserved) enHas.insert(v);
      EXPECT_EQ(enHas, fiHas) << p << " " << a.x1 << "," << a.y1;
    }
  }
}

TEST_F(EnglishTest, OnlyThePlacesOfWordsDifferAndEachOfThemDoes) {
  for (char p : LETTERS) {
    const std::vector<Area> areas = word_areas(p);
    std::vector<int> changed(areas.size(), 0);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        if (fi(p).at(x, y) == en(p).at(x, y)) continue;
        bool placed = false;
        for (size_t k = 0; k < areas.size(); ++k)
          if (areas[k].holds(x, y)) {
            ++changed[k];
            placed = true;
          }
        EXPECT_TRUE(placed) << p << ": pixel " << x << "," << y << " differs outside the places of words";
        if (!placed) return;
      }
    for (size_t k = 0; k < areas.size(); ++k) EXPECT_GT(changed[k], 0) << p << ": words " << k << " are the Finnish ones";
  }
}

TEST_F(EnglishTest, EveryControlIsWhereTheFinnishOneIs) {
  // Controls without words are the same to the pixel; those with words keep their edge.
  for (const Area& hot : {HOT_LINES[0], HOT_LINES[1], HOT_LINES[2], HOT_LINES[3], HOT_LINES[4], HOT_COIN5, HOT_COIN1,
                          HOT_PAGE_C, HOT_QUIT})
    EXPECT_EQ(en('A').cut(hot), fi('A').cut(hot)) << hot.x1 << "," << hot.y1;
  for (const Area& hot : {HOT_SPIN, HOT_COLLECT, HOT_PAGE_F}) {
    for (const Area& edge : {Area{hot.x1, hot.y1, hot.x2, hot.y1}, Area{hot.x1, hot.y2, hot.x2, hot.y2},
                             Area{hot.x1, hot.y1, hot.x1, hot.y2}, Area{hot.x2, hot.y1, hot.x2, hot.y2}})
      EXPECT_EQ(en('A').cut(edge), fi('A').cut(edge)) << hot.x1 << "," << hot.y1;
    EXPECT_NE(en('A').cut(hot), fi('A').cut(hot)) << hot.x1 << "," << hot.y1;
  }
}

TEST_F(EnglishTest, TheCutRegionsMatchTheEnglishMachine) {
  // The spin and collect buttons of the sheet are the machine's, up; picture D's top is the
  // machine's lower front; the lower panel the game cuts differs only over the tray.
  const Area spinUp = {181, 35, 215, 50}, collectUp = {217, 35, 251, 50};
  EXPECT_EQ(en('B').cut(spinUp), en('A').cut({268, 176, 302, 191}));
  EXPECT_EQ(en('B').cut(collectUp), en('A').cut({230, 53, 264, 68}));
  EXPECT_EQ(en('D').cut({0, 0, 319, 92}), en('A').cut({0, 106, 319, 198}));
  EXPECT_EQ(en('D').cut({0, 118, 319, 199}), fi('D').cut({0, 118, 319, 199}));
}

// The game's own texts do not depend on the pictures: one scripted game with each set prints the
// same bytes and keeps the same statistics, while its screens show the English words.
TEST(EnglishGame, PrintsTheSameTextsAsTheFinnishOne) {
  struct Run {
    int status = -1;
    std::string console, statistics;
    std::vector<std::vector<uint8_t>> screens;
  };
  auto play = [](bool english) {
    TestFolder data, player;
    EXPECT_EQ(art::write_game_assets(data.path()), 0);
    EXPECT_EQ(art::write_pictures(data / "en", art::ENGLISH), 0);
    auto run = std::make_shared<Run>();
    pc::HeadlessHost m;
    m.pc().files().set_folders(player.path(), data.path());
    if (english) m.pc().files().set_language_folder(data / "en");
    m.pc().runtime().set_start_time(852076801);
    gametest::script_whole_game(m, [run](pc::HeadlessHost& hm) {
      run->screens.emplace_back(hm.pc().vga().memory(), hm.pc().vga().memory() + pc::SCREEN_BYTES);
    });
    run->status = m.run_program(karmu_main, {});
    run->console = m.pc().runtime().console_output();
    run->statistics = player.read("karmu.til");
    return *run;
  };
  const Run finnish = play(false), english = play(true);
  ASSERT_EQ(finnish.status, 0);
  EXPECT_EQ(english.status, 0);
  EXPECT_FALSE(finnish.console.empty());
  EXPECT_EQ(english.console, finnish.console);
  EXPECT_FALSE(finnish.statistics.empty());
  EXPECT_EQ(english.statistics, finnish.statistics);
  ASSERT_EQ(english.screens.size(), finnish.screens.size());
  size_t differ = 0;
  for (size_t i = 0; i < finnish.screens.size(); ++i) differ += english.screens[i] != finnish.screens[i];
  EXPECT_EQ(differ, finnish.screens.size()) << "every screen looked at shows words";
}

}  // namespace
