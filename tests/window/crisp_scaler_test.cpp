// The crisp enlargement on the CPU against the two steps a graphics card takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/realtime/layout.h"
#include "platform/sdl/crisp_scaler.h"

namespace {

// The two steps as a graphics card does them: each pixel repeated sx by sy times, then a linear
// filter sampling that at the centre of each final pixel.
uint32_t reference_pixel(const std::vector<uint32_t>& src, pc::IntegerScale k, int w, int h, int x, int y) {
  const int bigW = 320 * k.x, bigH = 200 * k.y;
  const double u = std::clamp((x + 0.5) * bigW / w - 0.5, 0.0, bigW - 1.0);
  const double v = std::clamp((y + 0.5) * bigH / h - 0.5, 0.0, bigH - 1.0);
  const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
  const int u1 = std::min(u0 + 1, bigW - 1), v1 = std::min(v0 + 1, bigH - 1);
  const double fu = u - u0, fv = v - v0;
  auto big = [&](int bx, int by) { return src[static_cast<size_t>(by / k.y) * 320 + bx / k.x]; };
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    auto c = [&](uint32_t p) { return static_cast<double>((p >> shift) & 0xFF); };
    const double top = c(big(u0, v0)) * (1 - fu) + c(big(u1, v0)) * fu;
    const double bottom = c(big(u0, v1)) * (1 - fu) + c(big(u1, v1)) * fu;
    out |= static_cast<uint32_t>(std::lround(top * (1 - fv) + bottom * fv)) << shift;
  }
  return out;
}

std::vector<uint32_t> test_picture() {
  std::vector<uint32_t> src(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Stripes, checks and a smooth ramp: every kind of edge.
      const uint32_t r = (x & 1) ? 255 : 0, g = ((x / 3 + y / 2) & 1) ? 200 : 30, b = static_cast<uint32_t>(y);
      src[static_cast<size_t>(y) * 320 + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return src;
}

TEST(CrispScaler, MatchesWholePixelsThenALinearFilter) {
  const std::vector<uint32_t> src = test_picture();
  for (const auto& [w, h] : {std::pair{960, 720}, std::pair{800, 600}, std::pair{1440, 1080}, std::pair{320, 240},
                             std::pair{1023, 767}}) {
    const pc::IntegerScale k = pc::crisp_scale({0, 0, w, h}, 16384, 16384);
    pc::CrispScaler scaler;
    scaler.set_size(w, h, k);
    const int pitch = (w + 3) * 4;  // rows wider than the picture: the pitch is honoured
    std::vector<uint32_t> out(static_cast<size_t>(w + 3) * h, 0x12345678u);
    scaler.scale(src.data(), out.data(), pitch);
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t got = out[static_cast<size_t>(y) * (w + 3) + x];
        const uint32_t want = reference_pixel(src, k, w, h, x, y);
        for (int shift = 0; shift < 24; shift += 8) {
          worst = std::max(worst, std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)));
        }
      }
      for (int x = w; x < w + 3; ++x) ASSERT_EQ(out[static_cast<size_t>(y) * (w + 3) + x], 0x12345678u);
    }
    EXPECT_LE(worst, 2) << w << "x" << h;
  }
}

TEST(CrispScaler, ExactMultiplesAreNearestNeighbour) {
  const std::vector<uint32_t> src = test_picture();
  pc::CrispScaler scaler;
  scaler.set_size(640, 400, {2, 2});
  std::vector<uint32_t> out(640 * 400);
  scaler.scale(src.data(), out.data(), 640 * 4);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(out[static_cast<size_t>(y) * 640 + x], src[static_cast<size_t>(y / 2) * 320 + x / 2]) << x << "," << y;
    }
  }
}

TEST(CrispScaler, OnePixelLinesStaySharp) {
  // 200 rows onto 720: every picture row keeps at least two rows of its own colour, with at most
  // one mixed row between neighbours.
  std::vector<uint32_t> src(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) src[static_cast<size_t>(y) * 320 + x] = (y & 1) ? 0xFFFFFFFFu : 0xFF000000u;
  }
  pc::CrispScaler scaler;
  scaler.set_size(960, 720, pc::crisp_scale({0, 0, 960, 720}, 0, 0));
  std::vector<uint32_t> out(960 * 720);
  scaler.scale(src.data(), out.data(), 960 * 4);
  int run = 0, mixedRun = 0;
  uint32_t last = 0;
  for (int y = 0; y < 720; ++y) {
    const uint32_t c = out[static_cast<size_t>(y) * 960 + 5];
    const bool pure = c == 0xFFFFFFFFu || c == 0xFF000000u;
    if (pure) {
      if (c != last && y > 0 && last != 0) {
        EXPECT_GE(run, 2) << y;
        run = 0;
      }
      ++run;
      last = c;
      mixedRun = 0;
    } else {
      EXPECT_EQ(++mixedRun, 1) << y;
    }
  }
}

// Enlarging only what changed onto the enlargement of the picture shown gives the enlargement of
// the new picture whole, and the rectangle it names holds every final pixel that differs.
TEST(CrispScaler, EnlargingTheChangesGivesTheWholeEnlargement) {
  const std::vector<uint32_t> before = test_picture();
  struct Change {
    const char* what;
    std::vector<std::pair<int, int>> pixels;  // (x, y) of the picture given another colour
  };
  // Two rows changed every 17 columns, the second row's changes between the first's: as many
  // runs as a row can hold, in each, and their join more.
  Change sideBySide{"runs of neighbouring rows side by side", {}};
  for (int x = 0; x < 320; x += 17) {
    sideBySide.pixels.push_back({x, 100});
    if (x + 8 < 320) sideBySide.pixels.push_back({x + 8, 101});
  }
  const std::vector<Change> changes = {
      {"nothing", {}},
      {"one pixel", {{100, 50}}},
      {"the corners", {{0, 0}, {319, 0}, {0, 199}, {319, 199}}},
      {"neighbouring rows", {{10, 20}, {200, 21}, {150, 22}}},
      {"a column", {{33, 0}, {33, 99}, {33, 199}}},
      {"the two ends of a row", {{2, 60}, {317, 60}}},
      sideBySide,
  };
  for (const auto& [w, h] : {std::pair{960, 720}, std::pair{1023, 767}, std::pair{640, 400}, std::pair{320, 240}}) {
    pc::CrispScaler scaler;
    scaler.set_size(w, h, pc::crisp_scale({0, 0, w, h}, 0, 0));
    for (const Change& c : changes) {
      std::vector<uint32_t> after = before;
      for (const auto& [x, y] : c.pixels) after[static_cast<size_t>(y) * 320 + x] ^= 0x00A05A3Cu;
      std::vector<uint32_t> shown(static_cast<size_t>(w) * h), whole(shown.size());
      scaler.scale(before.data(), shown.data(), w * 4);
      const std::vector<uint32_t> old = shown;
      // A final pixel in the middle of the picture's row 60, far from every change made in it: a
      // mark there stays unless the changes write over it.
      const size_t middle = static_cast<size_t>((60 * h + h / 2) / 200) * w + w / 2;
      shown[middle] = 0x12345678u;
      const pc::ScreenRect written = scaler.scale_changes(after.data(), before.data(), shown.data(), w * 4);
      scaler.scale(after.data(), whole.data(), w * 4);
      EXPECT_EQ(shown[middle], 0x12345678u) << c.what << ", " << w << "x" << h;
      shown[middle] = whole[middle];
      ASSERT_EQ(shown, whole) << c.what << ", " << w << "x" << h;
      EXPECT_EQ(written.w == 0, c.pixels.empty()) << c.what << ", " << w << "x" << h;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const bool inside = x >= written.x && x < written.x + written.w && y >= written.y && y < written.y + written.h;
          const size_t i = static_cast<size_t>(y) * w + x;
          if (!inside) {
            ASSERT_EQ(whole[i], old[i]) << c.what << " at " << x << "," << y << ", " << w << "x" << h;
          }
        }
      }
      if (c.pixels.size() == 1) {
        // One picture pixel: a few final pixels around its place, not the whole width.
        EXPECT_LE(written.w, 2 * (w / 320 + 2)) << c.what << ", " << w << "x" << h;
        EXPECT_LE(written.h, 2 * (h / 200 + 2)) << c.what << ", " << w << "x" << h;
      }
    }
  }
}

TEST(CrispScaler, MixesColours) {
  EXPECT_EQ(pc::mix(0xFF102030u, 0xFF908070u, 0), 0xFF102030u);
  EXPECT_EQ(pc::mix(0xFF102030u, 0xFF102030u, 77), 0xFF102030u);
  EXPECT_EQ(pc::mix(0xFF000000u, 0xFFFFFFFFu, 128), 0xFF7F7F7Fu);
  EXPECT_EQ(pc::mix(0xFF0000FFu, 0xFFFF0000u, 64), 0xFF3F00BFu);
  EXPECT_EQ(pc::mix(0xFF000000u, 0xFFFFFFFFu, 255), 0xFFFEFEFEu);
}

}  // namespace
