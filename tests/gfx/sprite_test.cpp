// Sprites: size, capture, drawing with a transparent colour and a clip row, and the layered variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/draw.h"
#include "gfx/sprite.h"
#include "platform/headless_host.h"
#include "platform/pc.h"
#include "support/sprite_record.h"

namespace {

// A screen where every byte of the segment differs from its neighbours and avoids 0 and 255.
void fill_pattern(uint8_t* vram) {
  for (size_t i = 0; i < pc::VIDEO_SEGMENT_SIZE; ++i) vram[i] = static_cast<uint8_t>(1 + (i * 7 + i / 320) % 253);
}

class SpriteTest : public ::testing::Test {
 protected:
  pc::HeadlessHost m;
  uint8_t at(int x, int y) const { return m.pc().vga().memory()[screen_offset(static_cast<int16_t>(x), static_cast<int16_t>(y))]; }
};

TEST(SpriteSize, Formula) {
  struct Case {
    int16_t x1, y1, x2, y2;
    uint16_t size;
  };
  const Case cases[] = {
      {0, 0, 319, 199, 64004}, {0, 93, 319, 199, 34244}, {10, 10, 10, 10, 5}, {5, 7, 9, 8, 14},
      // 320 x 205 pixels do not fit 16 bits: the product keeps its low 16 bits.
      {0, 0, 319, 204, static_cast<uint16_t>(320 * 205 + 4)},
  };
  for (const auto& c : cases) EXPECT_EQ(sprite_size(c.x1, c.y1, c.x2, c.y2), c.size);
}

TEST_F(SpriteTest, CaptureStoresSizeAndPixelsRowByRow) {
  fill_pattern(m.pc().vga().memory());
  std::vector<uint8_t> block(sprite_size(10, 20, 14, 22));
  auto* s = reinterpret_cast<Sprite*>(block.data());
  capture_sprite(10, 20, 14, 22, s);
  EXPECT_EQ(s->width, 5);
  EXPECT_EQ(s->height, 3);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 5; ++c) EXPECT_EQ(sprite_pixels(s)[r * 5 + c], at(10 + c, 20 + r));
  }
}

TEST_F(SpriteTest, CaptureNeverWritesPastTheSizeItWasGiven) {
  fill_pattern(m.pc().vga().memory());
  // 320 x 205 pixels: sprite_size wraps to 64 + 4 bytes, and only those are written.
  const uint16_t size = sprite_size(0, 0, 319, 204);
  std::vector<uint8_t> block(size + 16, 0xEE);
  capture_sprite(0, 0, 319, 204, reinterpret_cast<Sprite*>(block.data()));
  for (size_t i = 4; i < size; ++i) EXPECT_EQ(block[i], m.pc().vga().memory()[i - 4]);
  for (size_t i = size; i < block.size(); ++i) EXPECT_EQ(block[i], 0xEE) << i;
}

TEST_F(SpriteTest, CaptureThenOpaqueDrawLeavesTheScreenUnchanged) {
  fill_pattern(m.pc().vga().memory());
  const std::vector<uint8_t> before(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE);
  std::vector<uint8_t> block(sprite_size(0, 93, 319, 199));
  capture_sprite(0, 93, 319, 199, reinterpret_cast<Sprite*>(block.data()));
  draw_sprite(0, 93, -1, reinterpret_cast<Sprite*>(block.data()), 200);
  EXPECT_EQ(std::vector<uint8_t>(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE), before);
}

TEST_F(SpriteTest, DrawUsesOneWorkBlockAndFreesIt) {
  const auto block = make_sprite(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  const uint32_t allocations = m.pc().heap().allocation_count();
  const size_t used = m.pc().heap().used();
  draw_sprite(100, 50, -1, as_sprite(block), 200);
  EXPECT_EQ(m.pc().heap().allocation_count(), allocations + 1);
  EXPECT_EQ(m.pc().heap().used(), used);
  EXPECT_EQ(at(100, 50), 1);
  EXPECT_EQ(at(103, 51), 8);
}

TEST_F(SpriteTest, DrawWithoutMemoryDrawsNothing) {
  fill_pattern(m.pc().vga().memory());
  const std::vector<uint8_t> before(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE);
  const auto block = make_sprite(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  m.pc().heap().fail_allocation(m.pc().heap().allocation_count() + 1);
  draw_sprite(100, 50, -1, as_sprite(block), 200);
  EXPECT_EQ(std::vector<uint8_t>(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE), before);
  m.pc().heap().set_budget(m.pc().heap().used() + 7);  // one byte short of the 8-byte work copy
  draw_sprite(100, 50, 0, as_sprite(block), 200);
  EXPECT_EQ(std::vector<uint8_t>(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE), before);
}

TEST_F(SpriteTest, ClipRowEndsTheDrawing) {
  std::vector<uint8_t> pixels(4 * 15);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(100 + i / 4);  // row r holds 100 + r
  const auto block = make_sprite(4, 15, pixels);

  draw_sprite(20, 170, -1, as_sprite(block), 170);  // clipRow equal to y: nothing
  EXPECT_EQ(std::count(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE, 0), static_cast<long>(pc::VIDEO_SEGMENT_SIZE));

  draw_sprite(20, 170, -1, as_sprite(block), 179);
  for (int r = 0; r < 15; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(at(20 + c, 170 + r), r <= 8 ? 100 + r : 0) << "row " << r;
  }

  // A clip row above the sprite, and a negative one, draw nothing either.
  std::memset(m.pc().vga().memory(), 0, pc::VIDEO_SEGMENT_SIZE);
  draw_sprite(20, 170, -1, as_sprite(block), 100);
  draw_sprite(20, 170, -1, as_sprite(block), -1);
  EXPECT_EQ(std::count(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE, 0), static_cast<long>(pc::VIDEO_SEGMENT_SIZE));
}

TEST_F(SpriteTest, TransparentPixelsShowTheScreenBeneath) {
  fill_pattern(m.pc().vga().memory());
  const std::vector<uint8_t> before(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE);
  // Row 0: transparent first and last pixel and two runs inside. Row 1: transparent only on its
  // left part. Row 2 begins with transparent pixels, right after row 1's. Row 3: all transparent.
  const std::vector<uint8_t> pixels = {
      255, 1,   255, 255, 2,   255, 3,   255,  //
      255, 255, 255, 4,   5,   6,   7,   8,    //
      255, 255, 9,   10,  255, 11,  12,  13,   //
      255, 255, 255, 255, 255, 255, 255, 255,  //
  };
  const auto block = make_sprite(8, 4, pixels);
  const auto copy = block;
  const int x = 40, y = 30;
  draw_sprite(x, y, 255, as_sprite(block), 200);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 8; ++c) {
      const uint8_t p = pixels[r * 8 + c];
      EXPECT_EQ(at(x + c, y + r), p == 255 ? before[screen_offset(x + c, y + r)] : p) << r << "," << c;
    }
  }
  EXPECT_EQ(block, copy) << "the record is not changed";
}

TEST_F(SpriteTest, RowsOfEveryWidthDrawEveryPixelOrKeepTheScreenBeneath) {
  // Widths below, at and between the sizes of block the drawing may take at once, opaque and with
  // see-through runs of every length from 0 to 9 starting at every phase; colours next to the key
  // (254, 0, 127, 128) must not pass for it. Drawn in the middle, across a screen row's end, and
  // at the end of the segment, where the first row is cut to other widths again.
  const uint8_t near[] = {254, 0, 127, 128, 1, 200};
  for (const uint16_t width : {1, 5, 8, 13, 16, 17, 24, 29, 32, 33, 47}) {
    const uint16_t height = 6;
    std::vector<uint8_t> pixels(width * height);
    size_t i = 0;
    for (int run = 0; i < pixels.size(); ++run) {
      for (int k = 0; k < run % 10 && i < pixels.size(); ++k) pixels[i++] = 255;
      for (int k = 0; k < 1 + run % 3 && i < pixels.size(); ++k) pixels[i++] = near[(run + k) % 6];
    }
    const auto block = make_sprite(width, height, pixels);
    // Row 204 starts at offset 65280: from x 250, 245 and 230 only 6, 11 and 26 pixels fit.
    const int16_t places[][2] = {{40, 30}, {300, 100}, {250, 204}, {245, 204}, {230, 204}};
    for (const int16_t transparent : {-1, 255}) {
      for (const auto& p : places) {
        fill_pattern(m.pc().vga().memory());
        std::vector<uint8_t> want(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE);
        for (int r = 0; r < height; ++r) {
          const uint16_t offset = screen_offset(p[0], static_cast<int16_t>(p[1] + r));
          for (int c = 0; c < width && offset + c < 65536; ++c) {
            if (transparent < 0 || pixels[r * width + c] != 255) want[offset + c] = pixels[r * width + c];
          }
        }
        draw_sprite(p[0], p[1], transparent, as_sprite(block), 1000);
        EXPECT_EQ(std::vector<uint8_t>(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE), want)
            << width << " wide, transparent " << transparent << ", at " << p[0] << "," << p[1];
      }
    }
  }
}

TEST_F(SpriteTest, TransparentColourNamesOnlyThatValue) {
  const std::vector<uint8_t> pixels = {0, 255, 0, 7};
  const auto block = make_sprite(4, 1, pixels);
  std::memset(m.pc().vga().memory(), 9, 64000);

  draw_sprite(0, 0, -1, as_sprite(block), 200);  // none: 255 and 0 are drawn like any colour
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(1, 0), 255);
  EXPECT_EQ(at(3, 0), 7);

  draw_sprite(0, 1, 0, as_sprite(block), 200);  // the coins' colour 0
  EXPECT_EQ(at(0, 1), 9);
  EXPECT_EQ(at(1, 1), 255);
  EXPECT_EQ(at(2, 1), 9);
  EXPECT_EQ(at(3, 1), 7);

  draw_sprite(0, 2, 0x100, as_sprite(block), 200);  // only the low 8 bits name the colour
  EXPECT_EQ(at(0, 2), 9);
  EXPECT_EQ(at(1, 2), 255);
}

TEST_F(SpriteTest, NoHorizontalClipping) {
  const auto block = make_sprite(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  draw_sprite(318, 10, -1, as_sprite(block), 200);
  EXPECT_EQ(at(318, 10), 1);
  EXPECT_EQ(at(319, 10), 2);
  EXPECT_EQ(at(0, 11), 3);  // the row runs on into the next screen row
  EXPECT_EQ(at(1, 11), 4);
  EXPECT_EQ(at(318, 11), 5);
  EXPECT_EQ(at(1, 12), 8);
}

TEST_F(SpriteTest, RowsPastTheSegmentAreCutAndOffsetsWrap) {
  // Row 0 at offset 65280 runs into the end of the segment and is cut after 256 bytes; row 1 is
  // at 205 * 320 = 65600, which wraps to offset 64.
  std::vector<uint8_t> pixels(300 * 2);
  for (int c = 0; c < 300; ++c) pixels[c] = 50, pixels[300 + c] = 60;
  const auto block = make_sprite(300, 2, pixels);
  draw_sprite(0, 204, -1, as_sprite(block), 1000);
  for (size_t o = 65280; o < 65536; ++o) ASSERT_EQ(m.pc().vga().memory()[o], 50) << o;
  for (size_t o = 0; o < 64; ++o) ASSERT_EQ(m.pc().vga().memory()[o], 0) << o;
  for (size_t o = 64; o < 364; ++o) ASSERT_EQ(m.pc().vga().memory()[o], 60) << o;
  EXPECT_EQ(m.pc().vga().memory()[364], 0);

  // Above the top: row -1 is offset 65216.
  std::memset(m.pc().vga().memory(), 0, pc::VIDEO_SEGMENT_SIZE);
  const auto small = make_sprite(2, 2, {1, 2, 3, 4});
  draw_sprite(0, -1, 255, as_sprite(small), 200);
  EXPECT_EQ(m.pc().vga().memory()[65216], 1);
  EXPECT_EQ(m.pc().vga().memory()[65217], 2);
  EXPECT_EQ(m.pc().vga().memory()[0], 3);
  EXPECT_EQ(m.pc().vga().memory()[1], 4);
}

TEST_F(SpriteTest, EmptySpriteDrawsNothing) {
  const auto block = make_sprite(0, 5, {});
  const uint32_t allocations = m.pc().heap().allocation_count();
  draw_sprite(0, 0, -1, as_sprite(block), 200);
  EXPECT_EQ(m.pc().heap().allocation_count(), allocations);
  EXPECT_EQ(std::count(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE, 0), static_cast<long>(pc::VIDEO_SEGMENT_SIZE));
}

class LayeredTest : public SpriteTest {
 protected:
  std::vector<uint8_t> backdrop = std::vector<uint8_t>(64000);
  std::vector<uint8_t> work = std::vector<uint8_t>(4096, 0xEE);
  void SetUp() override {
    backdropPicture = backdrop.data();
    layerWorkBuffer = work.data();
    layerWorkBufferSize = work.size();
  }
  void TearDown() override {
    backdropPicture = nullptr;
    layerWorkBuffer = nullptr;
    layerWorkBufferSize = 0;
  }
};

TEST_F(LayeredTest, SpriteGoesBehindColoursZeroAnd104Up) {
  // Backdrop under the sprite: 0, 104, 1, 103, 50, 255.
  const uint8_t under[6] = {0, 104, 1, 103, 50, 255};
  for (int c = 0; c < 6; ++c) backdrop[10 * 320 + 20 + c] = under[c];
  std::memset(m.pc().vga().memory(), 9, 64000);
  const auto block = make_sprite(6, 1, {30, 31, 32, 33, 34, 35});
  draw_sprite_layered(20, 10, 0, as_sprite(block), 128);  // 128: no colour is see-through
  const uint8_t want[6] = {0, 104, 32, 33, 34, 255};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(at(20 + c, 10), want[c]) << c;
  EXPECT_EQ(at(19, 10), 9);
  EXPECT_EQ(at(26, 10), 9);
}

TEST_F(LayeredTest, KeyNamesTheSeeThroughColourAsASignedByte) {
  for (int c = 0; c < 4; ++c) backdrop[10 * 320 + 20 + c] = 50;
  const auto block = make_sprite(4, 1, {255, 7, 128, 127});
  struct Case {
    int16_t key;
    uint8_t want[4];
  };
  const Case cases[] = {
      {-1, {50, 7, 128, 127}},   // -1 is colour 255
      {-128, {255, 7, 50, 127}}, // -128 is colour 128
      {127, {255, 7, 128, 50}},
      {255, {255, 7, 128, 127}}, // keys 128..255 make nothing see-through
  };
  for (const auto& c : cases) {
    draw_sprite_layered(20, 10, 0, as_sprite(block), c.key);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at(20 + i, 10), c.want[i]) << "key " << c.key << " pixel " << i;
  }
}

TEST_F(LayeredTest, MarginIsRestoredFromTheBackdrop) {
  for (size_t i = 0; i < backdrop.size(); ++i) backdrop[i] = static_cast<uint8_t>(1 + i % 100);
  std::memset(m.pc().vga().memory(), 200, 64000);
  const auto block = make_sprite(3, 2, {240, 241, 242, 243, 244, 245});
  draw_sprite_layered(50, 40, 2, as_sprite(block), 128);
  for (int y = 38; y < 38 + 6; ++y) {
    for (int x = 48; x < 48 + 7; ++x) {
      const bool inSprite = x >= 50 && x < 53 && y >= 40 && y < 42;
      const uint8_t want = inSprite ? static_cast<uint8_t>(240 + (y - 40) * 3 + (x - 50)) : backdrop[y * 320 + x];
      EXPECT_EQ(at(x, y), want) << x << "," << y;
    }
  }
  EXPECT_EQ(at(47, 40), 200);
  EXPECT_EQ(at(55, 40), 200);
  EXPECT_EQ(at(50, 37), 200);
  EXPECT_EQ(at(50, 44), 200);
}

TEST_F(LayeredTest, TooSmallOrMissingBuffersDrawNothing) {
  std::memset(m.pc().vga().memory(), 200, 64000);
  const auto block = make_sprite(3, 2, {240, 241, 242, 243, 244, 245});
  layerWorkBufferSize = 7 * 6 - 1;
  draw_sprite_layered(50, 40, 2, as_sprite(block), 128);
  layerWorkBufferSize = work.size();
  draw_sprite_layered(50, 40, -1, as_sprite(block), 128);
  backdropPicture = nullptr;
  draw_sprite_layered(50, 40, 0, as_sprite(block), 128);
  EXPECT_EQ(std::count(m.pc().vga().memory(), m.pc().vga().memory() + 64000, 200), 64000);
  EXPECT_EQ(work[0], 0xEE);
}

// A record of 330 x 200 pixels holds only the 16-bit product of its sides, 464 bytes: one whole
// row and part of the next. Only the whole row is composed; what the block does not hold is
// never read.
TEST_F(LayeredTest, RowsPastTheRecordAreNotRead) {
  for (auto& b : backdrop) b = 50;
  std::vector<uint8_t> bigWork(330 * 200, 0xEE);
  layerWorkBuffer = bigWork.data();
  layerWorkBufferSize = bigWork.size();
  std::memset(m.pc().vga().memory(), 9, pc::VIDEO_SEGMENT_SIZE);
  const auto block = make_sprite(330, 200, std::vector<uint8_t>(464, 7));
  ASSERT_EQ(block.size(), sprite_size(0, 0, 329, 199));
  draw_sprite_layered(0, 0, 0, as_sprite(block), 128);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(at(x, y), y == 0 ? 7 : 50) << x << "," << y;
  }
}

TEST_F(LayeredTest, AreasPastTheBackdropReadColourZero) {
  // Rows 200.. lie beyond the 64000-byte backdrop; they read as 0 and so stay in front.
  for (auto& b : backdrop) b = 50;
  std::memset(m.pc().vga().memory(), 9, pc::VIDEO_SEGMENT_SIZE);
  const auto block = make_sprite(2, 2, {7, 8, 9, 10});
  draw_sprite_layered(0, 199, 0, as_sprite(block), 128);
  EXPECT_EQ(at(0, 199), 7);
  EXPECT_EQ(at(1, 199), 8);
  EXPECT_EQ(m.pc().vga().memory()[64000], 0);
  EXPECT_EQ(m.pc().vga().memory()[64001], 0);
}

}  // namespace
