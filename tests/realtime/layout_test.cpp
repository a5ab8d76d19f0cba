// Where the picture goes in a window of any size, and the mouse's way back to the driver.
#include <gtest/gtest.h>

#include "platform/realtime/layout.h"

namespace {

using pc::ScreenRect;

TEST(Letterbox, FitsTheLargest4To3PictureCentred) {
  struct Case {
    int w, h;
    ScreenRect want;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},     // the default window: exactly 4:3
      {1200, 600, {200, 0, 800, 600}},  // wide: bars left and right
      {640, 800, {0, 160, 640, 480}},   // tall: bars above and below
      {1920, 1080, {240, 0, 1440, 1080}},
      {321, 240, {0, 0, 320, 240}},     // odd width: centred, rounding down
      {1, 1, {0, 0, 1, 1}},
      {0, 100, {0, 0, 0, 0}},
      {-5, 100, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::letterbox(c.w, c.h), c.want) << c.w << "x" << c.h;
  }
}

TEST(Letterbox, MapsWindowPointsOntoTheDriverRange) {
  struct Case {
    ScreenRect pic;
    int ax, ay;
    int wantX, wantY;
    bool inside;
  };
  const Case cases[] = {
      {{0, 0, 960, 720}, 0, 0, 0, 0, true},
      {{0, 0, 960, 720}, 959, 719, 639, 199, true},
      {{0, 0, 960, 720}, 300, 200, 200, 55, true},  // 300 * 640 / 960, 200 * 200 / 720
      {{0, 0, 960, 720}, 480, 360, 320, 100, true},
      {{200, 0, 800, 600}, 600, 300, 320, 100, true},
      {{200, 0, 800, 600}, 100, 300, 0, 100, false},    // on the left bar: the nearest edge
      {{200, 0, 800, 600}, 1100, 599, 639, 199, false}, // on the right bar
      {{200, 0, 800, 600}, 1000, 10, 639, 3, false},    // just past the picture
      {{0, 160, 640, 480}, 320, 0, 320, 0, false},      // the top bar
      {{0, 160, 640, 480}, -50, 2000, 0, 199, false},   // far outside the window
      {{0, 0, 0, 0}, 10, 10, 0, 0, false},              // no picture at all
  };
  for (const Case& c : cases) {
    int x = -1, y = -1;
    EXPECT_EQ(pc::area_to_driver(c.pic, c.ax, c.ay, x, y), c.inside) << c.ax << "," << c.ay;
    EXPECT_EQ(x, c.wantX) << c.ax << "," << c.ay;
    EXPECT_EQ(y, c.wantY) << c.ax << "," << c.ay;
  }
}

TEST(Letterbox, EveryDriverColumnIsReachedAcrossThePicture) {
  const ScreenRect pic = pc::letterbox(1200, 600);
  int last = -1;
  for (int ax = pic.x; ax < pic.x + pic.w; ++ax) {
    int x, y;
    ASSERT_TRUE(pc::area_to_driver(pic, ax, pic.y, x, y));
    ASSERT_GE(x, last);
    ASSERT_LE(x - last, 1 + 640 / pic.w);
    last = x;
  }
  EXPECT_EQ(last, 639);
}

TEST(CrispScale, WholePixelsAtLeastTheFinalSizeWithinTheTextureLimit) {
  struct Case {
    ScreenRect pic;
    int maxW, maxH;
    int wantX, wantY;
  };
  const Case cases[] = {
      {{0, 0, 960, 720}, 8192, 8192, 3, 4},  // 960 x 800, then shrunk to 960 x 720
      {{0, 0, 800, 600}, 8192, 8192, 3, 3},
      {{0, 0, 320, 240}, 8192, 8192, 1, 2},
      {{0, 0, 100, 75}, 8192, 8192, 1, 1},   // smaller than the picture: no enlargement
      {{0, 0, 3840, 2880}, 8192, 8192, 12, 15},
      {{0, 0, 3840, 2880}, 2048, 2048, 6, 10},  // limited by the texture size
      {{0, 0, 3840, 2880}, 0, 0, 12, 15},       // limit unknown
      {{0, 0, 3840, 2880}, 100, 100, 1, 1},
  };
  for (const Case& c : cases) {
    const pc::IntegerScale s = pc::crisp_scale(c.pic, c.maxW, c.maxH);
    EXPECT_EQ(s.x, c.wantX) << c.pic.w << "x" << c.pic.h;
    EXPECT_EQ(s.y, c.wantY) << c.pic.w << "x" << c.pic.h;
  }
}

}  // namespace
