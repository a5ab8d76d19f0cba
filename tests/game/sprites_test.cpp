// The sprite catalogue: which rectangle of the sheet becomes which sprite, in which order the
// blocks are taken, and what an allocation failure leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/sprites.h"
#include "platform/headless_host.h"

namespace {

// A pixel value that depends on the position in a way no shift or mirror repeats.
uint8_t sheet_value(int x, int y) {
  uint32_t v = static_cast<uint32_t>(x) * 0x9E3779B1u ^ (static_cast<uint32_t>(y) + 0x7F4A7C15u) * 0x85EBCA77u;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 12;
  return static_cast<uint8_t>(v);
}

// Noise for everything the catalogue must not read.
uint8_t noise(int x, int y, uint32_t seed) { return sheet_value(x + 1000 + static_cast<int>(seed), y * 7 + 3); }

struct Expected {
  const char* name;
  Sprite** table;
  int members;
  int x1, y1, x2, y2;
  int step;
};

// The catalogue, written out from the artwork's layout, in the order of capture.
const Expected SHEET[] = {
    {"symbolSprites", symbolSprites, 10, 4, 0, 27, 19, 30},
    {"digitSprites", digitSprites, 11, 0, 20, 9, 33, 10},
    {"buttonUpSprites", buttonUpSprites, 7, 1, 35, 35, 50, 36},
    {"buttonDownSprites", buttonDownSprites, 7, 1, 52, 35, 67, 36},
    {"buttonLitSprites", buttonLitSprites, 7, 1, 86, 35, 101, 36},
    {"coin5SlotFrames", coin5SlotFrames, 4, 3, 105, 18, 130, 22},
    {"coin1SlotFrames", coin1SlotFrames, 4, 3, 137, 18, 160, 22},
    {"coinSprites", coinSprites, 6, 90, 148, 106, 162, 18},
    {"trayEmptySprite", &trayEmptySprite, 1, 202, 104, 316, 148, 0},
    {"quitUpSprite", &quitUpSprite, 1, 254, 35, 274, 51, 0},
    {"quitDownSprite", &quitDownSprite, 1, 277, 35, 297, 51, 0},
};

struct Member {
  std::string name;
  Sprite** slot;
  int x1, y1, x2, y2;
};

std::vector<Member> members_in_order() {
  std::vector<Member> out;
  for (const Expected& e : SHEET) {
    for (int i = 0; i < e.members; ++i) {
      out.push_back({std::string(e.name) + "[" + std::to_string(i) + "]", &e.table[i], e.x1 + e.step * i, e.y1,
                     e.x2 + e.step * i, e.y2});
    }
  }
  return out;
}

// Which screen pixels lie in some rectangle of the catalogue.
const std::vector<bool>& catalogue_mask() {
  static const std::vector<bool> mask = [] {
    std::vector<bool> in(64000, false);
    for (const Member& m : members_in_order())
      for (int y = m.y1; y <= m.y2; ++y)
        for (int x = m.x1; x <= m.x2; ++x) in[y * 320 + x] = true;
    return in;
  }();
  return mask;
}

// The sheet: the position pattern inside every rectangle, noise of the given seed elsewhere.
void paint_sheet(pc::HeadlessHost& m, uint32_t seed) {
  uint8_t* v = m.pc().vga().memory();
  const std::vector<bool>& in = catalogue_mask();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) v[y * 320 + x] = in[y * 320 + x] ? sheet_value(x, y) : noise(x, y, seed);
}

// Checks one captured member against the sheet, pixel by pixel.
void expect_member(pc::HeadlessHost& m, const Member& e) {
  const Sprite* s = *e.slot;
  ASSERT_NE(s, nullptr) << e.name;
  const int w = e.x2 - e.x1 + 1;
  const int h = e.y2 - e.y1 + 1;
  EXPECT_EQ(s->width, w) << e.name;
  EXPECT_EQ(s->height, h) << e.name;
  EXPECT_EQ(m.pc().heap().block_size(s), static_cast<size_t>(w * h + 4)) << e.name;
  const uint8_t* p = sprite_pixels(s);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (p[y * w + x] != sheet_value(e.x1 + x, e.y1 + y)) ++wrong;
  EXPECT_EQ(wrong, 0) << e.name;
}

class SpritesTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_sprite_tables(); }
  void TearDown() override { reset_sprite_tables(); }
};

// Every rectangle is cut exactly, whatever lies around the rectangles (rows 69..84 included).
TEST_F(SpritesTest, CutsEveryRectangleExactlyWhateverSurroundsIt) {
  for (uint32_t seed : {0u, 77u}) {
    SCOPED_TRACE(seed);
    reset_sprite_tables();
    pc::HeadlessHost m;
    paint_sheet(m, seed);
    const uint32_t before = m.pc().heap().allocation_count();
    ASSERT_EQ(cut_sheet_sprites(), 0);
    EXPECT_EQ(m.pc().heap().allocation_count() - before, 59u);
    EXPECT_EQ(m.pc().heap().blocks(), 59u);
    for (const Member& e : members_in_order()) expect_member(m, e);
    // Spot checks of the edges the artwork relies on.
    EXPECT_EQ(sprite_pixels(digitSprites[10])[0], sheet_value(100, 20));
    EXPECT_EQ(sprite_pixels(digitSprites[10])[10 * 14 - 1], sheet_value(109, 33));
    EXPECT_EQ(sprite_pixels(symbolSprites[9])[23], sheet_value(297, 0));
    EXPECT_EQ(sprite_pixels(quitDownSprite)[21 * 17 - 1], sheet_value(297, 51));
  }
}

TEST_F(SpritesTest, RowsNeverReadDoNotChangeAnySprite) {
  std::vector<std::vector<uint8_t>> first;
  for (uint8_t fill : {uint8_t{0}, uint8_t{255}}) {
    reset_sprite_tables();
    pc::HeadlessHost m;
    paint_sheet(m, 5);
    std::memset(m.pc().vga().memory() + 69 * 320, fill, 16 * 320);
    ASSERT_EQ(cut_sheet_sprites(), 0);
    std::vector<std::vector<uint8_t>> now;
    for (const Member& e : members_in_order()) {
      const Sprite* s = *e.slot;
      const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
      now.emplace_back(b, b + m.pc().heap().block_size(s));
    }
    if (first.empty()) {
      first = now;
    } else {
      EXPECT_EQ(now, first);
    }
  }
}

// A failure at allocation n keeps the n - 1 members before it, captured, and leaves the rest unset.
TEST_F(SpritesTest, FailedAllocationStopsAtOnceInCaptureOrder) {
  const auto all = members_in_order();
  for (size_t n = 1; n <= all.size(); ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n) + " (" + all[n - 1].name + ")");
    reset_sprite_tables();
    pc::HeadlessHost m;
    paint_sheet(m, 1);
    const uint32_t before = m.pc().heap().allocation_count();
    m.pc().heap().fail_allocation(before + static_cast<uint32_t>(n));
    ASSERT_EQ(cut_sheet_sprites(), 1);
    EXPECT_EQ(m.pc().heap().allocation_count() - before, n);
    EXPECT_EQ(m.pc().heap().blocks(), n - 1);
    for (size_t i = 0; i < all.size(); ++i) {
      if (i + 1 < n) {
        expect_member(m, all[i]);
      } else {
        EXPECT_EQ(*all[i].slot, nullptr) << all[i].name;
      }
    }
  }
}

TEST_F(SpritesTest, LowerPanelIsRowsNinetyThreeToTheBottom) {
  pc::HeadlessHost m;
  paint_sheet(m, 9);
  ASSERT_EQ(cut_lower_panel(), 0);
  const Sprite* s = lowerPanelSprite;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 320);
  EXPECT_EQ(s->height, 107);
  EXPECT_EQ(m.pc().heap().block_size(s), 34244u);
  EXPECT_EQ(std::memcmp(sprite_pixels(s), m.pc().vga().memory() + 93 * 320, 320 * 107), 0);
}

// A recapture releases the previous block first and holds only the new one.
TEST_F(SpritesTest, LowerPanelRecaptureReplacesThePreviousBlock) {
  pc::HeadlessHost m;
  paint_sheet(m, 9);
  ASSERT_EQ(cut_lower_panel(), 0);
  const Sprite* old = lowerPanelSprite;
  std::memset(m.pc().vga().memory() + 150 * 320, 42, 320);
  ASSERT_EQ(cut_lower_panel(), 0);
  EXPECT_EQ(m.pc().heap().blocks(), 1u);
  EXPECT_EQ(m.pc().heap().used(), 34244u);
  ASSERT_NE(lowerPanelSprite, nullptr);
  if (lowerPanelSprite != old) {
    EXPECT_EQ(m.pc().heap().block_size(old), 0u);
  }
  EXPECT_EQ(std::memcmp(sprite_pixels(lowerPanelSprite), m.pc().vga().memory() + 93 * 320, 320 * 107), 0);
  EXPECT_EQ(sprite_pixels(lowerPanelSprite)[(150 - 93) * 320 + 17], 42);
}

TEST_F(SpritesTest, LowerPanelOutOfMemoryLeavesNoBlockBehind) {
  pc::HeadlessHost m;
  paint_sheet(m, 9);
  m.pc().heap().fail_allocation(m.pc().heap().allocation_count() + 1);
  EXPECT_EQ(cut_lower_panel(), 1);
  EXPECT_EQ(lowerPanelSprite, nullptr);
  EXPECT_EQ(m.pc().heap().blocks(), 0u);
  // A recapture that fails releases the old block and leaves the table unset, never dangling.
  ASSERT_EQ(cut_lower_panel(), 0);
  m.pc().heap().fail_allocation(m.pc().heap().allocation_count() + 1);
  EXPECT_EQ(cut_lower_panel(), 1);
  EXPECT_EQ(lowerPanelSprite, nullptr);
  EXPECT_EQ(m.pc().heap().blocks(), 0u);
}

TEST_F(SpritesTest, PictureFIsAWholeScreenCopy) {
  pc::HeadlessHost m;
  paint_sheet(m, 3);
  m.pc().vga().memory()[64000] = 0xAB;  // beyond the visible screen: not part of the picture
  ASSERT_EQ(keep_picture_f(), 0);
  ASSERT_NE(pictureF, nullptr);
  EXPECT_EQ(m.pc().heap().block_size(pictureF), 64000u);
  EXPECT_EQ(std::memcmp(pictureF, m.pc().vga().memory(), 64000), 0);
}

TEST_F(SpritesTest, PictureFOutOfMemory) {
  pc::HeadlessHost m;
  m.pc().heap().fail_allocation(m.pc().heap().allocation_count() + 1);
  EXPECT_EQ(keep_picture_f(), 1);
  EXPECT_EQ(pictureF, nullptr);
  EXPECT_EQ(m.pc().heap().blocks(), 0u);
}

// Resetting the tables forgets the blocks without releasing them (the machine takes them back).
TEST_F(SpritesTest, ResetSetsEveryTableBackToNullWithoutFreeing) {
  pc::HeadlessHost m;
  paint_sheet(m, 2);
  ASSERT_EQ(cut_sheet_sprites(), 0);
  ASSERT_EQ(cut_lower_panel(), 0);
  ASSERT_EQ(keep_picture_f(), 0);
  pictureC = static_cast<uint8_t*>(pc::malloc(64000));
  screenSave = static_cast<uint8_t*>(pc::malloc(64000));
  screenSave2 = static_cast<uint8_t*>(pc::malloc(64000));
  const size_t blocks = m.pc().heap().blocks();
  EXPECT_EQ(blocks, 59u + 5u);
  reset_sprite_tables();
  EXPECT_EQ(m.pc().heap().blocks(), blocks);
  for (const Member& e : members_in_order()) EXPECT_EQ(*e.slot, nullptr) << e.name;
  EXPECT_EQ(lowerPanelSprite, nullptr);
  EXPECT_EQ(pictureF, nullptr);
  EXPECT_EQ(pictureC, nullptr);
  EXPECT_EQ(screenSave, nullptr);
  EXPECT_EQ(screenSave2, nullptr);
}

}  // namespace
