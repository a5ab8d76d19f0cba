// The generated pictures and intro tune, checked against what the game cuts out of them and
// how it colours them.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/outcome.h"
#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "make_assets/assets.h"
#include "platform/headless_host.h"
#include "support/test_folder.h"

namespace {

struct Rect {
  int x1, y1, x2, y2;
  int w() const { return x2 - x1 + 1; }
  int h() const { return y2 - y1 + 1; }
};

struct SpriteSet {
  std::string name;
  int members;
  Rect first;
  int step;
  Rect member(int i) const { return {first.x1 + step * i, first.y1, first.x2 + step * i, first.y2}; }
};

// The rectangles the game cuts from the sprite sheet.
const std::vector<SpriteSet>& sheet() {
  static const std::vector<SpriteSet> sets = {
      {"symbol", 10, {4, 0, 27, 19}, 30},       {"digit", 11, {0, 20, 9, 33}, 10},
      {"buttonUp", 7, {1, 35, 35, 50}, 36},     {"buttonDown", 7, {1, 52, 35, 67}, 36},
      {"buttonLit", 7, {1, 86, 35, 101}, 36},   {"coin5Slot", 4, {3, 105, 18, 130}, 22},
      {"coin1Slot", 4, {3, 137, 18, 160}, 22},  {"coin", 6, {90, 148, 106, 162}, 18},
      {"trayEmpty", 1, {202, 104, 316, 148}, 0}, {"quitUp", 1, {254, 35, 274, 51}, 0},
      {"quitDown", 1, {277, 35, 297, 51}, 0},
  };
  return sets;
}

struct Picture {
  std::vector<uint8_t> pixels;    // 64000, as load_pcx draws them
  std::array<uint8_t, 768> palette;  // basePalette after the load
  std::string fileBytes;
  int at(int x, int y) const { return pixels[static_cast<size_t>(y * 320 + x)]; }
  std::vector<uint8_t> cut(const Rect& r) const {
    std::vector<uint8_t> v;
    for (int y = r.y1; y <= r.y2; ++y)
      for (int x = r.x1; x <= r.x2; ++x) v.push_back(static_cast<uint8_t>(at(x, y)));
    return v;
  }
};

// The generated files, made once for all tests.
class AssetsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TestFolder();
    status_ = art::write_game_assets(folder_->path());
    pc::HeadlessHost m;
    m.pc().files().set_working_folder(folder_->path());
    for (int i = 0; i < 6; ++i) {
      Picture p;
      loadStatus_[i] = load_pcx(game_picture_files()[i].c_str());
      p.pixels.assign(m.pc().vga().memory(), m.pc().vga().memory() + 64000);
      std::copy(basePalette.rgb, basePalette.rgb + 768, p.palette.begin());
      p.fileBytes = folder_->read(game_picture_files()[i]);
      pictures_[static_cast<char>('A' + i)] = p;
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
    pictures_.clear();
  }
  static const Picture& pic(char letter) { return pictures_.at(letter); }

  static TestFolder* folder_;
  static int status_;
  static int loadStatus_[6];
  static std::map<char, Picture> pictures_;
};

TestFolder* AssetsTest::folder_ = nullptr;
int AssetsTest::status_ = -1;
int AssetsTest::loadStatus_[6] = {-1, -1, -1, -1, -1, -1};
std::map<char, Picture> AssetsTest::pictures_;

TEST_F(AssetsTest, AllSevenFilesAreWrittenAndThePicturesLoad) {
  EXPECT_EQ(status_, 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(loadStatus_[i], 0) << game_picture_files()[i];
    EXPECT_GT(pic(static_cast<char>('A' + i)).fileBytes.size(), 128u + 769u);
  }
  EXPECT_FALSE(folder_->read(game_tune_file()).empty());
}

TEST_F(AssetsTest, EverySpriteRectangleOfTheSheetIsDrawn) {
  const Picture& b = pic('B');
  const int background = b.at(160, 75);  // rows 69..84 are not read by the game
  for (const SpriteSet& set : sheet())
    for (int i = 0; i < set.members; ++i) {
      Rect r = set.member(i);
      std::vector<uint8_t> px = b.cut(r);
      size_t drawn = 0;
      for (uint8_t v : px) drawn += v != background;
      EXPECT_GT(drawn, px.size() / 2) << set.name << " " << i;
    }
}

TEST_F(AssetsTest, SpritesOfASetDiffer) {
  const Picture& b = pic('B');
  for (const SpriteSet& set : sheet()) {
    std::set<std::vector<uint8_t>> seen;
    for (int i = 0; i < set.members; ++i) seen.insert(b.cut(set.member(i)));
    EXPECT_EQ(seen.size(), static_cast<size_t>(set.members)) << set.name;
  }
  // Up, pressed and lit differ for every button.
  for (int i = 0; i < 7; ++i) {
    auto up = b.cut(sheet()[2].member(i)), down = b.cut(sheet()[3].member(i)), lit = b.cut(sheet()[4].member(i));
    EXPECT_NE(up, down) << i;
    EXPECT_NE(up, lit) << i;
    EXPECT_NE(down, lit) << i;
  }
  EXPECT_NE(b.cut(sheet()[9].member(0)), b.cut(sheet()[10].member(0)));  // quit up, down
}

TEST_F(AssetsTest, SymbolsSitOnTheReelColourWithClearTopAndBottomRows) {
  const Picture& b = pic('B');
  for (int i = 0; i < 10; ++i) {
    Rect r = sheet()[0].member(i);
    size_t reel = 0;
    for (int x = r.x1; x <= r.x2; ++x) {
      EXPECT_EQ(b.at(x, r.y1), 255) << "symbol " << i << " x " << x;
      EXPECT_EQ(b.at(x, r.y2), 255) << "symbol " << i << " x " << x;
    }
    for (uint8_t v : b.cut(r)) reel += v == 255;
    EXPECT_GT(reel, 24u * 20u / 5) << "symbol " << i;   // background shows
    EXPECT_LT(reel, 24u * 20u * 9 / 10) << "symbol " << i;  // and so does the symbol
  }
  // On the machine the reels are the same colour where the symbols go, one row more above
  // and below for the jolt and the settling.
  const Picture& a = pic('A');
  for (int r = 0; r < 3; ++r)
    for (int y = 89; y <= 150; ++y)
      for (int x = 75 + 53 * r; x <= 98 + 53 * r; ++x) ASSERT_EQ(a.at(x, y), 255) << x << "," << y;
  // Colour 255 is the reels' near-white.
  for (int k = 0; k < 3; ++k) EXPECT_GE(a.palette[3 * 255 + k], 50);
}

TEST_F(AssetsTest, CoinsAreSeeThroughAroundTheirEdge) {
  const Picture& b = pic('B');
  for (int i = 0; i < 6; ++i) {
    Rect r = sheet()[7].member(i);
    EXPECT_EQ(b.at(r.x1, r.y1), 0) << i;
    EXPECT_EQ(b.at(r.x2, r.y1), 0) << i;
    EXPECT_EQ(b.at(r.x1, r.y2), 0) << i;
    EXPECT_EQ(b.at(r.x2, r.y2), 0) << i;
    EXPECT_NE(b.at((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2), 0) << i;
  }
}

TEST_F(AssetsTest, LampPixelsUseTheLampEntries) {
  const Picture& a = pic('A');
  const int left[5] = {116, 134, 98, 152, 80}, right[5] = {116, 134, 98, 80, 152};
  for (int k = 0; k < 5; ++k) {
    for (int y = left[k]; y <= left[k] + 8; ++y) {
      for (int x = 11; x <= 59; ++x) ASSERT_EQ(a.at(x, y), 240 + k) << "line " << k;
      for (int x = 220; x <= 229; ++x) ASSERT_EQ(a.at(x, y - left[k] + right[k]), 240 + k) << "line " << k;
    }
    EXPECT_EQ(a.at(10, left[k] - 1), 27);
    EXPECT_EQ(a.at(60, left[k] + 9), 27);
    EXPECT_EQ(a.at(219, right[k] - 1), 27);
    EXPECT_EQ(a.at(230, right[k] + 9), 27);
  }
  // The line buttons carry their panel lamps, the spin button the bet lamp, on the sheet and on
  // the machine; the lit and pressed pictures do not blink.
  const Picture& b = pic('B');
  auto count = [](const std::vector<uint8_t>& px, int entry) {
    size_t n = 0;
    for (uint8_t v : px) n += v == entry;
    return n;
  };
  for (int k = 0; k < 6; ++k) {
    int lamp = k < 5 ? 248 + k : 253;
    EXPECT_GT(count(b.cut(sheet()[2].member(k)), lamp), 35u * 16u / 4) << k;
    EXPECT_EQ(count(b.cut(sheet()[3].member(k)), lamp), 0u) << k;
    EXPECT_EQ(count(b.cut(sheet()[4].member(k)), lamp), 0u) << k;
    Rect onMachine = k < 5 ? Rect{14 + 43 * k, 174, 48 + 43 * k, 189} : Rect{268, 176, 302, 191};
    EXPECT_GT(count(a.cut(onMachine), lamp), 35u * 16u / 4) << k;
  }
  // Lamp entries are lamps only: the other pictures of the game do not use them.
  for (char p : {'C', 'D', 'F'})
    for (int e : {248, 249, 250, 251, 252, 253})
      EXPECT_EQ(count(pic(p).cut(p == 'D' ? Rect{0, 93, 319, 199} : Rect{0, 0, 319, 199}), e), 0u) << p << e;
}

TEST_F(AssetsTest, MachinePicturesShareOnePaletteWithBlackAndWhite) {
  auto tail = [](const std::string& f) { return f.substr(f.size() - 768); };
  for (char p : {'B', 'C', 'D', 'F'}) {
    EXPECT_EQ(tail(pic(p).fileBytes), tail(pic('A').fileBytes)) << p;
    EXPECT_EQ(pic(p).palette, pic('A').palette) << p;
  }
  for (char p : {'A', 'E'}) {
    const auto& pal = pic(p).palette;
    EXPECT_EQ(pal[0] + pal[1] + pal[2], 0) << p;
    EXPECT_EQ(pal[45], 63) << p;
    EXPECT_EQ(pal[46], 63) << p;
    EXPECT_EQ(pal[47], 63) << p;
  }
  // The lamps brighten by 15 (panel) and 19 (win) and are still lamps below full white.
  const auto& a = pic('A').palette;
  for (int e = 240; e <= 244; ++e) EXPECT_LE(std::max({a[3 * e], a[3 * e + 1], a[3 * e + 2]}), 63 - 19) << e;
  for (int e = 248; e <= 253; ++e) EXPECT_LE(std::max({a[3 * e], a[3 * e + 1], a[3 * e + 2]}), 63 - 15) << e;
}

TEST_F(AssetsTest, IntroUsesEveryEntryOfTheColourFlow) {
  const Picture& e = pic('E');
  std::set<int> used(e.pixels.begin(), e.pixels.end());
  for (int i = 223; i <= 254; ++i) EXPECT_TRUE(used.count(i)) << i;
  // The flow's colours are the intro's own.
  EXPECT_NE(std::vector<uint8_t>(e.palette.begin() + 3 * 223, e.palette.begin() + 3 * 255),
            std::vector<uint8_t>(pic('A').palette.begin() + 3 * 223, pic('A').palette.begin() + 3 * 255));
}

TEST_F(AssetsTest, SpritesMatchThePicturesTheyAreDrawnOn) {
  const Picture& a = pic('A');
  const Picture& b = pic('B');
  const Picture& d = pic('D');
  auto at = [](const SpriteSet& s, int, int x, int y) { return Rect{x, y, x + s.first.w() - 1, y + s.first.h() - 1}; };
  const auto& s = sheet();
  for (int k = 0; k < 5; ++k) EXPECT_EQ(b.cut(s[2].member(k)), a.cut(at(s[2], k, 14 + 43 * k, 174))) << k;
  EXPECT_EQ(b.cut(s[2].member(5)), a.cut(at(s[2], 5, 268, 176)));
  EXPECT_EQ(b.cut(s[2].member(6)), a.cut(at(s[2], 6, 230, 53)));
  EXPECT_EQ(b.cut(s[5].member(3)), a.cut(at(s[5], 3, 222, 12)));  // the slots at rest
  EXPECT_EQ(b.cut(s[6].member(3)), a.cut(at(s[6], 3, 264, 13)));
  EXPECT_EQ(b.cut(s[9].member(0)), a.cut(at(s[9], 0, 246, 15)));
  EXPECT_EQ(b.cut(s[8].member(0)), d.cut(at(s[8], 0, 156, 135)));  // the empty tray
  // The quit button and the 1 mk slot overlap in columns 264..266: every picture of either
  // shows the same there.
  for (int y = 15; y <= 31; ++y)
    for (int x = 264; x <= 266; ++x) {
      int expected = a.at(x, y);
      EXPECT_EQ(b.at(254 + x - 246, 35 + y - 15), expected);
      EXPECT_EQ(b.at(277 + x - 246, 35 + y - 15), expected);
      for (int f = 0; f < 4; ++f) EXPECT_EQ(b.at(3 + 22 * f + x - 264, 137 + y - 13), expected) << f;
    }
}

// The machine's counters: the digit pictures start-up draws (blank, blank, 0) sit at the counter
// places, each row of three in a window of one dark colour that shows no more than the digits.
TEST_F(AssetsTest, CountersSitInTheirWindows) {
  const Picture& a = pic('A');
  const Picture& b = pic('B');
  const auto& digits = sheet()[1];
  const int xs[3] = {265, 278, 291};
  for (int row = 0; row < 3; ++row) {
    const int y = 85 + 31 * row;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(a.cut({xs[i], y, xs[i] + 9, y + 13}), b.cut(digits.member(i == 2 ? 0 : 10))) << "row " << row << " " << i;
    // The gaps between the digits and the ring around them are the blank digit's background.
    const int ground = b.at(digits.member(10).x1, digits.member(10).y1);
    for (int x = 264; x <= 301; ++x) {
      EXPECT_EQ(a.at(x, y - 1), ground) << "row " << row << " x " << x;
      EXPECT_EQ(a.at(x, y + 14), ground) << "row " << row << " x " << x;
    }
    for (int yy = y; yy <= y + 13; ++yy)
      for (int x : {264, 275, 276, 277, 288, 289, 290, 301}) EXPECT_EQ(a.at(x, yy), ground) << "row " << row << " x " << x;
  }
}

// The two page areas are plaques of their own: most of each hot rectangle is drawn in colours
// that nothing within three pixels around it uses, and something is drawn on the plaque.
TEST_F(AssetsTest, PageHotAreasArePlaques) {
  const Picture& a = pic('A');
  for (const Rect& r : {Rect{287, 51, 303, 69}, Rect{137, 8, 171, 20}}) {
    SCOPED_TRACE(std::to_string(r.x1) + "," + std::to_string(r.y1));
    std::set<int> around, inside;
    for (int y = r.y1 - 3; y <= r.y2 + 3; ++y)
      for (int x = r.x1 - 3; x <= r.x2 + 3; ++x) {
        if (x < 0 || x > 319 || y < 0 || y > 199) continue;
        const bool in = x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
        (in ? inside : around).insert(a.at(x, y));
      }
    int own = 0;
    for (int y = r.y1; y <= r.y2; ++y)
      for (int x = r.x1; x <= r.x2; ++x) own += around.count(a.at(x, y)) == 0;
    EXPECT_GE(own * 10, r.w() * r.h() * 6) << own << " of " << r.w() * r.h();
    EXPECT_GE(inside.size(), 3u);
  }
}

TEST_F(AssetsTest, LowerPanelContinuesTheMachine) {
  // Above the tray picture D shows the machine's lower front as the payout does.
  const Picture& a = pic('A');
  const Picture& d = pic('D');
  EXPECT_EQ(d.cut({0, 0, 319, 92}), a.cut({0, 106, 319, 198}));
}

uint32_t u32(const std::string& f, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(f[at])) | static_cast<uint32_t>(static_cast<uint8_t>(f[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(f[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(f[at + 3])) << 24;
}
uint16_t u16(const std::string& f, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8);
}

TEST_F(AssetsTest, TuneIsAStandardWavWithItsSamplesFromByte128) {
  const std::string f = folder_->read(game_tune_file());
  ASSERT_GT(f.size(), 128u);
  EXPECT_EQ(f.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(f, 4), f.size() - 8);
  EXPECT_EQ(f.substr(8, 4), "WAVE");
  // Walk the chunks as a player does.
  size_t pos = 12, dataAt = 0, dataSize = 0;
  bool fmt = false;
  while (pos + 8 <= f.size()) {
    std::string id = f.substr(pos, 4);
    uint32_t size = u32(f, pos + 4);
    if (id == "fmt ") {
      fmt = true;
      EXPECT_EQ(size, 16u);
      EXPECT_EQ(u16(f, pos + 8), 1);   // PCM
      EXPECT_EQ(u16(f, pos + 10), 1);  // mono
      EXPECT_EQ(u32(f, pos + 12), 6026u);
      EXPECT_EQ(u32(f, pos + 16), 6026u);
      EXPECT_EQ(u16(f, pos + 20), 1);
      EXPECT_EQ(u16(f, pos + 22), 8);
    }
    if (id == "data") {
      dataAt = pos + 8;
      dataSize = size;
      break;
    }
    pos += 8 + size + (size % 2);
  }
  EXPECT_TRUE(fmt);
  EXPECT_EQ(dataAt, 128u);
  EXPECT_EQ(dataSize, f.size() - 128);
  // 30 to 90 seconds of it, every sample inside the speaker player's range.
  double seconds = static_cast<double>(dataSize) / 6026.0;
  EXPECT_GE(seconds, 30.0);
  EXPECT_LE(seconds, 90.0);
  int low = 255, high = 0;
  for (size_t i = 128; i < f.size(); ++i) {
    int v = static_cast<uint8_t>(f[i]);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_GE(low, 62);  // 60 and 61 scale to the count 0, a whole period low
  EXPECT_LE(high, 133);
  // It is music, not silence: it uses most of the range.
  EXPECT_LE(low, 66);
  EXPECT_GE(high, 127);
}

TEST_F(AssetsTest, TuneIsNotOneRepeatedNote) {
  // Count sign changes around the middle in one-second windows: a melody over a bass changes
  // its pitch content, so the windows differ.
  const std::string f = folder_->read(game_tune_file());
  std::set<int> crossings;
  for (size_t start = 128; start + 6026 <= f.size(); start += 6026) {
    int n = 0;
    for (size_t i = start + 1; i < start + 6026; ++i) n += (static_cast<uint8_t>(f[i - 1]) < 97) != (static_cast<uint8_t>(f[i]) < 97);
    crossings.insert(n / 20);
  }
  EXPECT_GT(crossings.size(), 5u);
}

TEST(AssetsRepeat, OutputIsTheSameOnEveryRun) {
  TestFolder first, second;
  ASSERT_EQ(art::write_game_assets(first.path()), 0);
  ASSERT_EQ(art::write_game_assets(second.path()), 0);
  for (const std::string& name : game_picture_files()) EXPECT_EQ(first.read(name), second.read(name)) << name;
  EXPECT_EQ(first.read(game_tune_file()), second.read(game_tune_file()));
}

}  // namespace

namespace {

// The page makes each file when it is first needed: a picture written alone, and the tune alone,
// are the files written all together, in either language, whatever order they come in.
TEST(AssetsOneByOne, EachFileAloneIsTheFileOfTheWholeSet) {
  for (const art::Words* words : {&art::FINNISH, &art::ENGLISH}) {
    TestFolder together, alone;
    ASSERT_EQ(art::write_pictures(together.path(), *words), 0);
    for (char letter : {'F', 'A', 'D', 'B', 'E', 'C'}) ASSERT_EQ(art::write_picture(alone.path(), letter, *words), 0);
    for (const std::string& name : game_picture_files()) {
      EXPECT_EQ(alone.read(name), together.read(name)) << name << (words == &art::ENGLISH ? " (English)" : "");
    }
  }
  TestFolder all, tune;
  ASSERT_EQ(art::write_game_assets(all.path()), 0);
  ASSERT_EQ(art::write_tune(tune.path()), 0);
  EXPECT_EQ(tune.read(game_tune_file()), all.read(game_tune_file()));
}

TEST(AssetsOneByOne, OnlyTheSixPicturesHaveALetter) {
  TestFolder folder;
  for (char letter : {'@', 'G', 'a', '\0'}) EXPECT_EQ(art::write_picture(folder.path(), letter, art::FINNISH), 1) << int(letter);
  EXPECT_EQ(art::write_tune(folder / "missing"), 1);
}

}  // namespace
