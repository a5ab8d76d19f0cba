// Screen primitives: mode switches, lines, boxes, frames, ellipses and text, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "gfx/draw.h"
#include "gfx/sprite.h"
#include "platform/headless_host.h"
#include "platform/pc.h"
#include "platform/pc/vga.h"
#include "support/sprite_record.h"

namespace {

using Point = std::pair<int, int>;
using Points = std::set<Point>;

// Screen memory starts at 0 in these tests or is cleared to 0, so a non-zero ink tells drawn
// pixels from the background.
constexpr uint8_t INK = 7;

// Visible pixels of colour `c` as (x, y).
Points pixels_of(const pc::HeadlessHost& m, uint8_t c) {
  Points out;
  // 64000 is 320 * 200, the visible part of the segment: offset 3210 gives x = 3210 % 320 = 10 and
  // y = 3210 / 320 = 10. Bytes from 64000 on belong to no visible row and are left out here.
  for (int i = 0; i < 64000; ++i) {
    if (m.pc().vga().memory()[i] == c) out.insert({i % 320, i / 320});
  }
  return out;
}

// Counts over the whole segment, the bytes behind the last visible row included. A test that
// compares this count with the size of a set from pixels_of also catches a stray write that no
// visible pixel would show.
size_t count_in_segment(const pc::HeadlessHost& m, uint8_t c) {
  return static_cast<size_t>(std::count(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE, c));
}

// The drawing functions take no machine as an argument, yet the tests look for their results in
// the memory of `m`, so the host has to exist before the first call. GoogleTest builds a new
// fixture for each test, so no pixels carry over from one test to the next; inside a test the
// memory has to be cleared by hand.
class DrawTest : public ::testing::Test {
 protected:
  pc::HeadlessHost m;
};

// BX, CX and DX get three different marker values before the calls. Finding the same values in the
// recorded interrupts proves that the mode switches set AX and leave the rest of the shared
// register block alone.
TEST_F(DrawTest, ModeSwitchesMakeOneBiosCallWithOnlyAxPrepared) {
  pc::regsIn = pc::Regs{};
  pc::regsIn.bx = 0x1234;
  pc::regsIn.cx = 0x5678;
  pc::regsIn.dx = 0x9ABC;
  m.pc().trace().set_enabled(true);
  set_mode_13h();
  EXPECT_EQ(m.pc().vga().mode(), 0x13);
  set_text_mode();
  EXPECT_EQ(m.pc().vga().mode(), 0x03);

  std::vector<pc::TraceEntry> ints;
  for (const auto& e : m.pc().trace().entries()) {
    // The trace may hold entries of other kinds, so the interrupts are picked out first; the size
    // check below then also guards the indexing of ints[0] and ints[1].
    if (e.kind == pc::TraceEntry::INT_CALL) ints.push_back(e);
  }
  ASSERT_EQ(ints.size(), 2u);
  EXPECT_EQ(ints[0].a, pc::INT_VIDEO);
  // AH = 0 is the BIOS function that sets the video mode and AL is the mode, so AX is the mode
  // number itself.
  EXPECT_EQ(ints[0].b, 0x0013);
  EXPECT_EQ(ints[1].a, pc::INT_VIDEO);
  EXPECT_EQ(ints[1].b, 0x0003);
  for (const auto& e : ints) {
    EXPECT_EQ(e.c, 0x1234);  // BX, CX and DX are left as they were
    EXPECT_EQ(e.d, 0x5678);
    EXPECT_EQ(e.e, 0x9ABC);
  }
}

TEST_F(DrawTest, SetMode13hLeavesAClearedScreen) {
  std::memset(m.pc().vga().memory(), 0x55, 64000);
  set_mode_13h();
  EXPECT_EQ(count_in_segment(m, 0x55), 0u);
}

// The offset is y * 320 + x cut to 16 bits. The four bytes hold different values, so a read from
// the wrong one of them cannot pass. Two of the offsets, 65535 and 65216, lie behind the 64000
// visible bytes and must still be readable.
TEST_F(DrawTest, GetPixelReadsTheSixteenBitOffset) {
  m.pc().vga().memory()[3 * 320 + 5] = 77;
  m.pc().vga().memory()[64] = 88;        // 205 * 320 = 65600, which wraps to 64
  m.pc().vga().memory()[65535] = 99;     // (-1, 0)
  m.pc().vga().memory()[65216] = 66;     // (0, -1): -320 as a 16-bit offset
  EXPECT_EQ(get_pixel(5, 3), 77);
  EXPECT_EQ(get_pixel(0, 205), 88);
  EXPECT_EQ(get_pixel(-1, 0), 99);
  EXPECT_EQ(get_pixel(0, -1), 66);
}

// The expected pixels are compared as a set: their order in the list does not matter, and neither
// does the order in which the line sets them.
struct LineCase {
  int16_t x1, y1, x2, y2;
  std::vector<Point> expected;
};

// The sloped cases can be checked by hand: pixel k is displaced by (k + 1) * minor / major,
// rounded down. From (0, 0) to (10, 5), k = 0 gives 5 / 10 = 0 and k = 1 gives 10 / 10 = 1, hence
// (0, 0) and then (1, 1). With equal steps the displacement is k + 1, so the line to (4, 4) sets
// neither its start nor its end but runs from (0, 1) to (4, 5).
TEST_F(DrawTest, LinesSetExactlyTheListedPixels) {
  const std::vector<LineCase> cases = {
      {7, 3, 2, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}},
      {2, 3, 7, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}},
      {5, 5, 5, 5, {{5, 5}}},
      {0, 0, 10, 5, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {8, 4}, {9, 5}, {10, 5}}},
      {3, 0, 3, 4, {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}}},
      {3, 4, 3, 0, {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}}},
      // Equal steps: the minor coordinate moves before the first pixel.
      {0, 0, 4, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
      {10, 10, 7, 7, {{10, 9}, {9, 8}, {8, 7}, {7, 6}}},
      // The same shallow line drawn the other way round.
      {10, 5, 0, 0, {{10, 5}, {9, 4}, {8, 4}, {7, 3}, {6, 3}, {5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      // A steep line: x is the minor axis.
      {20, 20, 22, 25, {{20, 20}, {20, 21}, {21, 22}, {21, 23}, {22, 24}, {22, 25}}},
  };
  for (const auto& c : cases) {
    // All cases share one machine, so the pixels of the case before have to go first.
    std::memset(m.pc().vga().memory(), 0, pc::VIDEO_SEGMENT_SIZE);
    EXPECT_EQ(draw_line(c.x1, c.y1, c.x2, c.y2, INK), 0);
    const Points want(c.expected.begin(), c.expected.end());
    EXPECT_EQ(pixels_of(m, INK), want) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    // The set above covers visible pixels; equal counts show that nothing was drawn behind them.
    EXPECT_EQ(count_in_segment(m, INK), want.size());
  }
}

// For unequal steps pixel k along the major axis is displaced floor((k + 1) * minor / major).
TEST_F(DrawTest, LinesInEveryOctantFollowTheDisplacementRule) {
  // From this centre a reach of 37 pixels stays on the screen in each direction, so no wrapping
  // mixes with the rule under test.
  const int16_t cx = 150, cy = 100;
  const std::array<std::pair<int16_t, int16_t>, 8> ends = {
      {{37, 11}, {11, 37}, {-37, 11}, {-11, 37}, {37, -11}, {11, -37}, {-37, -11}, {-11, -37}}};
  for (const auto& [dx, dy] : ends) {
    std::memset(m.pc().vga().memory(), 0, pc::VIDEO_SEGMENT_SIZE);
    draw_line(cx, cy, static_cast<int16_t>(cx + dx), static_cast<int16_t>(cy + dy), INK);
    const int adx = std::abs(dx), ady = std::abs(dy);
    const int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    const int major = std::max(adx, ady), minor = std::min(adx, ady);
    Points want;
    for (int k = 0; k <= major; ++k) {
      // Worked out on absolute lengths, with the signs applied afterwards, so the division rounds
      // the same way in all octants. For 37 by 11, k = 3 gives 44 / 37 = 1, and the last pixel, k
      // = 37, gives 418 / 37 = 11.
      const int shift = (k + 1) * minor / major;
      if (adx >= ady) {
        want.insert({cx + sx * k, cy + sy * shift});
      } else {
        want.insert({cx + sx * shift, cy + sy * k});
      }
    }
    EXPECT_EQ(pixels_of(m, INK), want) << dx << "," << dy;
    // Checks the expectation itself: with unequal steps the rule has to hit both end points,
    // unlike the diagonal lines in the test above.
    EXPECT_TRUE(want.count({cx, cy}) && want.count({cx + dx, cy + dy}));
  }
}

// Offsets run from 10 * 320 + 315 = 3515 to 3524, and row 11 starts at 3520: five pixels end row
// 10 and five begin row 11.
TEST_F(DrawTest, HorizontalSpanPastTheRightEdgeContinuesOnTheNextRow) {
  draw_line(315, 10, 324, 10, INK);
  Points want;
  for (int x = 315; x < 320; ++x) want.insert({x, 10});
  for (int x = 0; x < 5; ++x) want.insert({x, 11});
  EXPECT_EQ(pixels_of(m, INK), want);
}

TEST_F(DrawTest, BlockFillsAreCutAtTheEndOfTheSegment) {
  // Row 204 starts at offset 65280: a 1001-pixel span would pass offset 65535.
  draw_line(0, 204, 1000, 204, INK);
  // 65536 - 65280 leaves room for 256 pixels. The other 745 are dropped, not wrapped to offset 0
  // as get_pixel would wrap them.
  for (size_t o = 65280; o < 65536; ++o) ASSERT_EQ(m.pc().vga().memory()[o], INK) << o;
  EXPECT_EQ(count_in_segment(m, INK), 256u);

  std::memset(m.pc().vga().memory(), 0, pc::VIDEO_SEGMENT_SIZE);
  fill_box(0, 203, 299, 204, INK);  // the second row runs into the segment's end
  // Row 203 starts at 64960 and takes its 300 pixels whole; row 204 keeps 256. Wrapped, the
  // missing 44 would land at offsets 0 to 43, which the next check covers.
  EXPECT_EQ(count_in_segment(m, INK), 300u + 256u);
  for (size_t o = 0; o < 64; ++o) ASSERT_EQ(m.pc().vga().memory()[o], 0) << "nothing wraps to the segment's start";
}

// Both corners belong to the box, so equal corners give one pixel. A box with its corners swapped
// is empty; it is not turned round.
TEST_F(DrawTest, FillBoxCases) {
  fill_box(10, 20, 10, 20, INK);
  EXPECT_EQ(pixels_of(m, INK), (Points{{10, 20}}));

  std::memset(m.pc().vga().memory(), 0, pc::VIDEO_SEGMENT_SIZE);
  fill_box(10, 20, 12, 19, INK);  // y2 < y1
  fill_box(12, 20, 10, 22, INK);  // x2 < x1
  EXPECT_EQ(count_in_segment(m, INK), 0u);

  fill_box(4, 6, 6, 7, INK);
  EXPECT_EQ(pixels_of(m, INK), (Points{{4, 6}, {5, 6}, {6, 6}, {4, 7}, {5, 7}, {6, 7}}));

  std::memset(m.pc().vga().memory(), 0, pc::VIDEO_SEGMENT_SIZE);
  fill_box(0, 0, 2, 0, 0x1FF);  // only the low 8 bits of the colour are stored
  EXPECT_EQ(pixels_of(m, 0xFF), (Points{{0, 0}, {1, 0}, {2, 0}}));
}

// Two different non-zero colours let light, dark and untouched bytes be counted apart.
constexpr uint8_t LIGHT = 15, DARK = 8;

// The dark edges own three corners: (20, 10), (10, 15) and (20, 15). That is why the light loops
// stop at x = 19 and y = 14 while the dark ones run the full length.
TEST_F(DrawTest, FrameOfThicknessOneHasOnlyTheTopLeftCornerLight) {
  draw_frame(10, 10, 20, 15, LIGHT, DARK, 1);
  Points light, dark;
  for (int x = 10; x <= 19; ++x) light.insert({x, 10});
  for (int y = 10; y <= 14; ++y) light.insert({10, y});
  for (int y = 10; y <= 15; ++y) dark.insert({20, y});
  for (int x = 10; x <= 20; ++x) dark.insert({x, 15});
  EXPECT_EQ(pixels_of(m, LIGHT), light);
  EXPECT_EQ(pixels_of(m, DARK), dark);
  // 14 light and 16 dark pixels; the remaining bytes of the segment must still be 0, the inside of
  // the frame among them.
  EXPECT_EQ(count_in_segment(m, 0), pc::VIDEO_SEGMENT_SIZE - light.size() - dark.size());
}

TEST_F(DrawTest, FrameRingsAreInsetOnePixelEach) {
  // A thickness of zero or less draws no ring. Neither call is followed by a clear, so the one
  // count below covers both.
  draw_frame(10, 10, 20, 15, LIGHT, DARK, 0);
  draw_frame(10, 10, 20, 15, LIGHT, DARK, -3);
  EXPECT_EQ(count_in_segment(m, 0), pc::VIDEO_SEGMENT_SIZE);

  draw_frame(10, 10, 20, 15, LIGHT, DARK, 2);
  Points light, dark;
  for (int x = 10; x <= 19; ++x) light.insert({x, 10});
  for (int y = 10; y <= 14; ++y) light.insert({10, y});
  for (int y = 10; y <= 15; ++y) dark.insert({20, y});
  for (int x = 10; x <= 20; ++x) dark.insert({x, 15});
  // Second ring from (11, 11) to (19, 14).
  for (int x = 11; x <= 18; ++x) light.insert({x, 11});
  for (int y = 11; y <= 13; ++y) light.insert({11, y});
  for (int y = 11; y <= 14; ++y) dark.insert({19, y});
  for (int x = 11; x <= 19; ++x) dark.insert({x, 14});
  EXPECT_EQ(pixels_of(m, LIGHT), light);
  EXPECT_EQ(pixels_of(m, DARK), dark);
}

// `a` is the horizontal half axis, and the vertical one is a / ratio: 6 with ratio 2 is 3 pixels
// high, 20 with ratio 0.5 is 40. The steps are offsets from the centre.
struct EllipseCase {
  int16_t a;
  float ratio;
  std::vector<Point> steps;  // quadrant steps of both regions, in order
};

// Reflects one quadrant into all four. Steps on an axis give the same point twice, and the set
// keeps one: (10, 0) yields two points, not four. The sizes compared later therefore count
// distinct pixels.
Points mirrored(int cx, int cy, const std::vector<Point>& steps) {
  Points out;
  for (const auto& [x, y] : steps) {
    out.insert({cx + x, cy + y});
    out.insert({cx + x, cy - y});
    out.insert({cx - x, cy + y});
    out.insert({cx - x, cy - y});
  }
  return out;
}

TEST_F(DrawTest, EllipseVisitsTheMidpointSteps) {
  const std::vector<EllipseCase> cases = {
      {10, 1.0f, {{10, 0}, {10, 1}, {10, 2}, {10, 3}, {9, 4}, {9, 5}, {8, 6},
                  {7, 7}, {6, 8}, {5, 9}, {4, 9}, {3, 10}, {2, 10}, {1, 10}, {0, 10}}},
      {6, 2.0f, {{6, 0}, {6, 1}, {5, 2}, {4, 2}, {3, 3}, {2, 3}, {1, 3}, {0, 3}}},
      {0, 1.0f, {{0, 0}}},
      // B2 = 100 / 2.25 truncated to 44.
      {10, 1.5f, {{10, 0}, {10, 1}, {10, 2}, {9, 3}, {8, 4}, {7, 5}, {6, 5}, {5, 6}, {4, 6}, {3, 6}, {2, 6},
                  {1, 7}, {0, 7}}},
      // Taller than wide: B2 = 1600.
      {20, 0.5f, {{20, 0},  {20, 1},  {20, 2},  {20, 3},  {20, 4},  {20, 5},  {20, 6},  {20, 7},  {20, 8},
                  {19, 9},  {19, 10}, {19, 11}, {19, 12}, {19, 13}, {19, 14}, {19, 15}, {18, 16}, {18, 17},
                  {18, 18}, {18, 19}, {17, 20}, {17, 21}, {17, 22}, {16, 23}, {16, 24}, {16, 25}, {15, 26},
                  {15, 27}, {14, 28}, {14, 29}, {13, 30}, {13, 31}, {12, 32}, {11, 33}, {11, 34}, {10, 35},
                  {9, 36},  {8, 37},  {7, 37},  {6, 38},  {5, 39},  {4, 39},  {3, 40},  {2, 40},  {1, 40},
                  {0, 40}}},
  };
  for (const auto& c : cases) {
    std::memset(m.pc().vga().memory(), 0, pc::VIDEO_SEGMENT_SIZE);
    draw_ellipse(160, 100, c.a, INK, c.ratio);
    const Points want = mirrored(160, 100, c.steps);
    EXPECT_EQ(pixels_of(m, INK), want) << "a=" << c.a << " ratio=" << c.ratio;
    EXPECT_EQ(count_in_segment(m, INK), want.size());
  }
}

// What matters for the odd sizes is that the calls return: a loop that never met its end condition
// would hang the test. Their exact pixels are not laid down; the last check asks just that
// something was drawn.
TEST_F(DrawTest, EllipseOutsideItsDomainEndsAndStaysInsideTheSegment) {
  draw_ellipse(160, 100, 10, INK, 0.0f);  // no vertical axis: nothing is drawn
  EXPECT_EQ(count_in_segment(m, INK), 0u);
  // Sizes past what fits on the screen wrap their 16-bit coordinates; the calls still end.
  draw_ellipse(160, 100, 181, INK, 1e-3f);
  draw_ellipse(0, 0, -5, INK, 1.0f);
  draw_ellipse(160, 100, 300, INK, 1.0f);
  EXPECT_GT(count_in_segment(m, INK), 0u);
}

// A font whose glyph for code c has row r = c + r, so that every code's glyph differs.
std::array<uint8_t, 2048> make_font() {
  std::array<uint8_t, 2048> font{};
  for (int c = 0; c < 256; ++c) {
    // The byte is c * 7 + r * 29 + 1 cut to 8 bits. As 7 is odd, no two codes share the same byte
    // in the same row. Row 0 of 'A' (65) is 456 - 256 = 200, or 0xC8.
    for (int r = 0; r < 8; ++r) font[8 * c + r] = static_cast<uint8_t>(c * 7 + r * 29 + 1);
  }
  return font;
}

// Returns nothing because the ASSERT macros need a void function; a failure leaves this helper,
// not the test that called it.
void expect_glyph(const pc::HeadlessHost& m, const std::array<uint8_t, 2048>& font, int code, int x, int y,
                  uint8_t ink, uint8_t paper) {
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) {
      // The top bit is the leftmost column: 0xC8 sets columns 0, 1 and 4.
      const bool set = font[8 * code + r] & (0x80 >> k);
      // The same 16-bit position rule as for single pixels, so glyphs that run past the right edge
      // can be checked too.
      ASSERT_EQ(m.pc().vga().memory()[static_cast<uint16_t>((y + r) * 320 + x + k)], set ? ink : paper)
          << "code " << code << " row " << r << " column " << k;
    }
  }
}

TEST_F(DrawTest, TextUsesTheFontOfVector43AndSpacesGlyphsNinePixels) {
  const auto font = make_font();
  // The vector holds a pointer into the local array, so `font` has to live until the last
  // draw_text.
  pc::setvect(pc::VECTOR_FONT_8X8, pc::FarVector{nullptr, font.data()});
  // A background other than 0 shows that clear bits of a glyph leave the screen as it was and do
  // not paint it black.
  std::memset(m.pc().vga().memory(), 3, 64000);
  draw_text(0, 0, "AB", LIGHT);
  expect_glyph(m, font, 'A', 0, 0, LIGHT, 3);
  expect_glyph(m, font, 'B', 9, 0, LIGHT, 3);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(m.pc().vga().memory()[r * 320 + 8], 3) << "the gap column is untouched";
  for (int k = 0; k < 320; ++k) EXPECT_EQ(m.pc().vga().memory()[8 * 320 + k], 3) << "the row below is untouched";
  size_t bits = 0;
  for (int r = 0; r < 8; ++r) bits += __builtin_popcount(font[8 * 'A' + r]) + __builtin_popcount(font[8 * 'B' + r]);
  // The ink on the whole screen equals the set bits of the two glyphs, so no pixel was drawn
  // anywhere else.
  EXPECT_EQ(count_in_segment(m, LIGHT), bits);
}

TEST_F(DrawTest, TextWithHighCodesAndTheBiosFont) {
  const auto font = make_font();
  pc::setvect(pc::VECTOR_FONT_8X8, pc::FarVector{nullptr, font.data()});
  // Where char is signed, code 200 is the value -56. The text routine has to take it as unsigned
  // to reach the glyph at 8 * 200 = 1600 and not read in front of the font.
  const char text[] = {static_cast<char>(200), static_cast<char>(255), 1, 0};
  draw_text(50, 60, text, INK);
  expect_glyph(m, font, 200, 50, 60, INK, 0);
  expect_glyph(m, font, 255, 59, 60, INK, 0);
  expect_glyph(m, font, 1, 68, 60, INK, 0);

  // A glyph past the right edge continues on the next row, by the position rule.
  std::memset(m.pc().vga().memory(), 0, pc::VIDEO_SEGMENT_SIZE);
  // Columns 0 to 3 fall on x = 316 to 319 and columns 4 to 7 on x = 0 to 3 one row down. Row 0 of
  // glyph 1 is 0x08, which is column 4 alone: offset 20 * 320 + 320, or pixel (0, 21).
  draw_text(316, 20, "\x01", INK);
  expect_glyph(m, font, 1, 316, 20, INK, 0);

  // The empty text draws nothing.
  std::memset(m.pc().vga().memory(), 0, pc::VIDEO_SEGMENT_SIZE);
  draw_text(10, 10, "", INK);
  EXPECT_EQ(count_in_segment(m, INK), 0u);
}

// No font is installed here, so the text must come from the one the machine itself puts in the
// vector.
TEST_F(DrawTest, TextWithTheMachinesFontDrawsAnA) {
  draw_text(0, 0, "A", INK);
  const uint8_t* font = m.pc().pic().vector(pc::VECTOR_FONT_8X8).data;
  ASSERT_NE(font, nullptr);
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(m.pc().vga().memory()[r * 320 + k] == INK, (font[8 * 'A' + r] & (0x80 >> k)) != 0);
    }
  }
  // With an empty glyph and an empty screen the comparison above would agree too; this rules that
  // out.
  EXPECT_GT(count_in_segment(m, INK), 10u);
}

}  // namespace

namespace {

// A sprite record of `width` by `height` pixels, all of colour `c`.
std::vector<uint8_t> solid_sprite(uint16_t width, uint16_t height, uint8_t c) {
  // The width is widened before the multiplication because two large uint16_t values multiplied as
  // int could overflow.
  return make_sprite(width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, c));
}

}  // namespace

// Every byte a drawing changes lies in a 1 KB piece it marked written, or it took the whole frame
// (a hand-out): the screen prints look nowhere else. Lines, boxes, text and sprites, inside the
// screen, at its edges and wrapping around the segment.
TEST(Draw, EveryByteWrittenLiesInTheRowsNamed) {
  using Drawing = std::function<void()>;
  // The drawings capture these by reference, so they stay alive until the loop is done. Colour 9
  // differs from the cleared screen, so the pixels drawn count as changes.
  const std::vector<uint8_t> wide = solid_sprite(40, 30, 9), tall = solid_sprite(3, 120, 9);
  const std::vector<std::pair<const char*, Drawing>> drawings = {
      {"a horizontal line", [] { draw_line(300, 50, 10, 50, INK); }},
      {"a vertical line", [] { draw_line(5, 3, 5, 190, INK); }},
      {"a diagonal line", [] { draw_line(0, 0, 63, 63, INK); }},
      {"a diagonal line up", [] { draw_line(100, 199, 150, 149, INK); }},
      {"a steep line", [] { draw_line(10, 10, 13, 180, INK); }},
      {"a flat line", [] { draw_line(319, 31, 0, 33, INK); }},
      {"a diagonal line to the last row", [] { draw_line(0, 136, 63, 199, INK); }},
      {"a line off the left edge", [] { draw_line(-20, 40, 20, 80, INK); }},
      {"a line above the screen", [] { draw_line(30, -10, 40, 30, INK); }},
      {"a line far outside", [] { draw_line(-30000, -30000, 30000, 30000, INK); }},
      {"a box", [] { fill_box(20, 30, 80, 100, INK); }},
      {"a box past the right edge", [] { fill_box(300, 10, 400, 12, INK); }},
      {"a box past the last row", [] { fill_box(0, 190, 319, 210, INK); }},
      {"a box above the screen", [] { fill_box(0, -5, 50, 5, INK); }},
      {"a frame", [] { draw_frame(10, 10, 60, 20, INK, 3, 2); }},
      {"text", [] { draw_text(5, 100, "WIN 100", INK); }},
      {"text past the right edge", [] { draw_text(300, 60, "COLLECT", INK); }},
      {"text at the last rows", [] { draw_text(0, 195, "ABC", INK); }},
      {"a sprite", [&] { draw_sprite(75, 110, -1, as_sprite(wide), 200); }},
      {"a see-through sprite", [&] { draw_sprite(128, 90, 255, as_sprite(wide), 200); }},
      {"a sprite above the screen", [&] { draw_sprite(10, -10, -1, as_sprite(wide), 200); }},
      {"a sprite past the right edge", [&] { draw_sprite(300, 60, -1, as_sprite(wide), 200); }},
      {"a tall sprite cut at row 150", [&] { draw_sprite(200, 100, -1, as_sprite(tall), 150); }},
      {"a sprite at the segment's end", [&] { draw_sprite(310, 199, -1, as_sprite(tall), 400); }},
  };
  for (const auto& [what, draw] : drawings) {
    pc::HeadlessHost m;
    // Comes before the copy and the counters are taken, so the clearing of the screen is not
    // mistaken for the work of the drawing.
    set_mode_13h();
    const pc::Vga& vga = m.pc().vga();
    const std::vector<uint8_t> before(vga.memory(), vga.memory() + pc::VIDEO_SEGMENT_SIZE);
    const uint64_t handOuts = vga.hand_outs(), writes = vga.marked_writes();
    draw();
    size_t changed = 0;
    for (size_t i = 0; i < pc::SCREEN_BYTES; ++i) {
      if (vga.memory()[i] == before[i]) continue;
      ++changed;
      // A hand-out since the start covers the whole frame; otherwise the piece holding the byte
      // must carry a write number above the one noted before the drawing. The horizontal line
      // covers offsets 16010 to 16300, all in piece 15 (15360 to 16383).
      const bool seen = vga.hand_outs() != handOuts || vga.piece_written_at(i / pc::FRAME_PIECE_BYTES) > writes;
      ASSERT_TRUE(seen) << what << ": byte " << i << " (" << i % 320 << ", " << i / 320 << ")";
    }
    // A drawing that changed no visible byte would pass the loop without testing anything.
    EXPECT_GT(changed, 0u) << what;
  }
}
