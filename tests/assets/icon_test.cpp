// The program's icon: drawn from the machine's art in every size it is installed in, the same
// design in each, its corners transparent, and written as an indexed PNG file with its opacity; its
// scalable picture as rectangles of the design's colours.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "make_assets/assets.h"
#include "support/test_folder.h"

namespace {

struct Rgba {
  int r, g, b, a;
};

Rgba at(const std::vector<uint8_t>& icon, int size, int x, int y) {
  const uint8_t* p = &icon[(static_cast<size_t>(y) * size + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(Icon, IsTheSameDesignInEverySizeWithTransparentCorners) {
  const std::vector<uint8_t> small = art::draw_icon(64);
  const std::vector<uint8_t> large = art::draw_icon(128);
  ASSERT_EQ(small.size(), 64u * 64 * 4);
  ASSERT_EQ(large.size(), 128u * 128 * 4);
  EXPECT_EQ(art::draw_icon(64), small) << "drawn the same every time";
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const Rgba l = at(large, 128, x, y), s = at(small, 64, x / 2, y / 2);
      ASSERT_TRUE(l.r == s.r && l.g == s.g && l.b == s.b) << "whole pixels enlarged, at " << x << "," << y;
    }
  for (int size : {64, 128}) {
    const std::vector<uint8_t>& icon = size == 64 ? small : large;
    for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}}) {
      EXPECT_EQ(at(icon, size, x, y).a, 0) << size << ": corner " << x << "," << y;
    }
    for (auto [x, y] : {std::pair{size / 2, 0}, {0, size / 2}, {size / 2, size / 2}, {size / 4, size / 4}}) {
      EXPECT_EQ(at(icon, size, x, y).a, 255) << size << ": " << x << "," << y;
    }
  }
  // The red seven (24 x 20 pixels of the sheet, doubled) in the middle of a light reel.
  int red = 0, light = 0;
  for (int y = 12; y < 52; ++y)
    for (int x = 8; x < 56; ++x) {
      const Rgba p = at(small, 64, x, y);
      if (p.r > 80 && p.r > 2 * p.g && p.r > 2 * p.b) ++red;
      if (p.r > 180 && p.g > 180 && p.b > 170) ++light;
    }
  EXPECT_GT(red, 400);
  EXPECT_GT(light, 600);
}

// The smaller sizes are the design averaged down: a 16 px icon's pixel is the mean of a 4 x 4 block
// of the 64 px one where that block is opaque, and every size keeps its corners (nearly) clear and
// its middle opaque.
TEST(Icon, SmallerSizesAreTheDesignAveragedDown) {
  const std::vector<uint8_t> base = art::draw_icon(64);
  const std::vector<uint8_t> tiny = art::draw_icon(16);
  ASSERT_EQ(tiny.size(), 16u * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      int r = 0, opaque = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const Rgba p = at(base, 64, 4 * x + sx, 4 * y + sy);
          r += p.r;
          opaque += p.a == 255;
        }
      if (opaque == 16) {
        EXPECT_NEAR(at(tiny, 16, x, y).r, r / 16, 1) << x << "," << y;
      }
    }
  for (int size : art::ICON_SIZES) {
    const std::vector<uint8_t> icon = art::draw_icon(size);
    ASSERT_EQ(icon.size(), static_cast<size_t>(size) * size * 4) << size;
    EXPECT_LT(at(icon, size, 0, 0).a, 64) << size << ": the corner mostly clear";
    EXPECT_LT(at(icon, size, size - 1, size - 1).a, 64) << size;
    EXPECT_EQ(at(icon, size, size / 2, size / 2).a, 255) << size;
    EXPECT_EQ(at(icon, size, size / 2, 0).a, 255) << size;
  }
}

// The SVG picture: the design's 64 x 64 squares in the palette's colours, clipped to the rounded
// square; one path for each colour.
TEST(Icon, TheScalablePictureHoldsTheDesign) {
  const std::string svg = art::icon_svg();
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_NE(svg.find("viewBox=\"0 0 64 64\""), std::string::npos);
  EXPECT_NE(svg.find("<rect width=\"64\" height=\"64\" rx=\"9.5\"/>"), std::string::npos);
  const std::vector<uint8_t> base = art::draw_icon(64);
  const Rgba middle = at(base, 64, 32, 32), edge = at(base, 64, 32, 1);
  for (const Rgba& p : {middle, edge}) {
    char fill[32];
    std::snprintf(fill, sizeof fill, "<path fill=\"#%02x%02x%02x\" d=\"M", p.r, p.g, p.b);
    EXPECT_NE(svg.find(fill), std::string::npos) << fill;
  }
  EXPECT_EQ(svg.substr(svg.size() - 12), "</g>\n</svg>\n");
  EXPECT_EQ(art::icon_svg(), svg) << "drawn the same every time";
}

// Its rectangles cover each of the design's pixels exactly once, in that pixel's colour; a run
// repeated in the rows below is one rectangle, so there are far fewer of them than runs.
TEST(Icon, TheScalablePicturesRectanglesCoverEachPixelOnceInItsColour) {
  const std::string svg = art::icon_svg();
  const std::vector<uint8_t> base = art::draw_icon(64);
  std::vector<int> covered(64 * 64, 0);
  int rectangles = 0;
  for (size_t path = svg.find("<path fill=\"#"); path != std::string::npos; path = svg.find("<path fill=\"#", path + 1)) {
    unsigned r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(svg.c_str() + path, "<path fill=\"#%2x%2x%2x\"", &r, &g, &b), 3);
    const size_t d = svg.find(" d=\"", path) + 4, end = svg.find('"', d);
    for (size_t m = d; m < end; m = svg.find('M', m + 1) < end ? svg.find('M', m + 1) : end) {
      int x = 0, y = 0, w = 0, h = 0, back = 0, used = 0;
      ASSERT_EQ(std::sscanf(svg.c_str() + m, "M%d %dh%dv%dh-%dz%n", &x, &y, &w, &h, &back, &used), 5)
          << svg.substr(m, 24);
      ASSERT_EQ(svg[m + used - 1], 'z');
      ASSERT_EQ(back, w);
      ASSERT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= 64 && y + h <= 64) << svg.substr(m, 24);
      ++rectangles;
      for (int py = y; py < y + h; ++py)
        for (int px = x; px < x + w; ++px) {
          ++covered[py * 64 + px];
          const Rgba p = at(base, 64, px, py);
          ASSERT_TRUE(p.r == int(r) && p.g == int(g) && p.b == int(b)) << px << "," << py;
        }
    }
  }
  for (int i = 0; i < 64 * 64; ++i) ASSERT_EQ(covered[i], 1) << "pixel " << i % 64 << "," << i / 64;
  int runs = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const Rgba p = at(base, 64, x, y);
      const Rgba left = at(base, 64, x > 0 ? x - 1 : 0, y);
      runs += x == 0 || p.r != left.r || p.g != left.g || p.b != left.b;
    }
  EXPECT_LT(rectangles, runs * 3 / 4) << rectangles << " rectangles for " << runs << " runs";
}

TEST(Icon, IsWrittenAsAPngWithItsOpacity) {
  TestFolder folder;
  ASSERT_EQ(art::write_icon(folder / "karmu.png", 128), 0);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (folder / "karmu.png").string().c_str()));
  EXPECT_EQ(image.width, 128u);
  EXPECT_EQ(image.height, 128u);
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_ALPHA);
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP) << "its few colours as a palette";
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
  EXPECT_EQ(read, art::draw_icon(128));
}

TEST(Icon, OnlyInSizesOfItsDesign) {
  for (int size : {0, -64, 8, 20, 100, 192, 512}) EXPECT_TRUE(art::draw_icon(size).empty()) << size;
  TestFolder folder;
  EXPECT_EQ(art::write_icon(folder / "karmu.png", 100), 1);
  EXPECT_EQ(art::write_icon(folder / "no" / "karmu.png", 64), 1);
  EXPECT_FALSE(std::filesystem::exists(folder / "karmu.png"));
}

}  // namespace
