// The page host's parts that need no browser: the page's keys, the canvas's place and the
// mouse mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/web/dom_keys.h"
#include "platform/web/page_layout.h"

namespace {

using pc::ScreenRect;

// ---- keys -----------------------------------------------------------------------------------------

TEST(DomKeys, PageKeysBecomeSet1ScanCodes) {
  struct Case {
    const char* code;
    uint16_t scan;
  };
  const Case cases[] = {
      {"Escape", 0x01},      {"Digit1", 0x02},     {"Digit0", 0x0B},       {"Minus", 0x0C},
      {"Backspace", 0x0E},   {"Tab", 0x0F},        {"Enter", 0x1C},        {"ControlLeft", 0x1D},
      {"Backquote", 0x29},   {"ShiftLeft", 0x2A},  {"Backslash", 0x2B},    {"Slash", 0x35},
      {"ShiftRight", 0x36},  {"AltLeft", 0x38},    {"Space", 0x39},        {"CapsLock", 0x3A},
      {"F1", 0x3B},          {"F10", 0x44},        {"F11", 0x57},          {"F12", 0x58},
      {"Numpad7", 0x47},     {"NumpadAdd", 0x4E},  {"Numpad0", 0x52},      {"IntlBackslash", 0x56},
      {"NumpadEnter", 0xE01C}, {"ControlRight", 0xE01D}, {"NumpadDivide", 0xE035},
      {"AltRight", 0xE038},  {"ArrowUp", 0xE048},  {"ArrowLeft", 0xE04B},  {"ArrowDown", 0xE050},
      {"Delete", 0xE053},    {"MetaLeft", 0xE05B}, {"ContextMenu", 0xE05D},
      // Keys the PC keyboard did not have, and names that are not keys.
      {"Pause", 0},          {"NumpadEqual", 0},   {"", 0},                {"keya", 0},
      {"KeyA ", 0},          {"Unidentified", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::dom_scan_code(c.code), c.scan) << '"' << c.code << '"';
}

TEST(DomKeys, LettersLieInTheRowsOfThePcKeyboard) {
  const std::string rows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const uint16_t firstOfRow[3] = {0x10, 0x1E, 0x2C};
  std::set<uint16_t> seen;
  for (int r = 0; r < 3; ++r) {
    for (size_t i = 0; i < rows[r].size(); ++i) {
      const std::string code = std::string("Key") + rows[r][i];
      const uint16_t scan = pc::dom_scan_code(code);
      EXPECT_EQ(scan, firstOfRow[r] + i) << code;
      seen.insert(scan);
    }
  }
  EXPECT_EQ(seen.size(), 26u);
}

TEST(DomKeys, TheBrowserKeepsItsOwnShortcutKeys) {
  for (const char* code : {"F5", "F11", "F12"}) EXPECT_TRUE(pc::browser_keeps(code)) << code;
  for (const char* code : {"Escape", "F1", "Space", "KeyR", ""}) EXPECT_FALSE(pc::browser_keeps(code)) << code;
}

TEST(DomKeys, OnlyTabMovesTheFocus) {
  EXPECT_TRUE(pc::moves_focus("Tab"));
  for (const char* code : {"Escape", "Enter", "Space", "KeyT", "F12", "tab", "Tab ", ""})
    EXPECT_FALSE(pc::moves_focus(code)) << '"' << code << '"';
}

// ---- the canvas's place and the mouse ---------------------------------------------------------------

TEST(PageLayout, CanvasIsLetterboxedAndHoldsWholePixelsForTheDevice) {
  struct Case {
    pc::PageArea area;
    ScreenRect css;
    int canvasW, canvasH;
  };
  const Case cases[] = {
      {{0, 0, 960, 720, 1.0}, {0, 0, 960, 720}, 960, 800},      // 3 x 4 whole pixels, shrunk to 720 rows
      {{0, 0, 960, 720, 2.0}, {0, 0, 960, 720}, 1920, 1600},    // a high-density screen: twice as many
      {{0, 0, 1200, 600, 1.0}, {200, 0, 800, 600}, 960, 600},   // bars left and right
      {{0, 40, 640, 800, 1.5}, {0, 160, 640, 480}, 960, 800},   // bars above and below; the area's place does not count
      {{0, 0, 100, 50, 1.0}, {16, 0, 67, 50}, 320, 200},        // smaller than the picture: one to one
      {{0, 0, 0, 0, 1.0}, {0, 0, 0, 0}, 320, 200},              // no area yet
      {{0, 0, 960, 720, 0.0}, {0, 0, 960, 720}, 960, 800},      // a ratio the page cannot have counts as 1
      {{0, 0, 960, 720, -3.0}, {0, 0, 960, 720}, 960, 800},
      {{0, 0, 960, 720, NAN}, {0, 0, 960, 720}, 960, 800},
      {{0, 0, 960, 720, 100.0}, {0, 0, 960, 720}, 8000, 8000},  // held within the largest canvas
  };
  for (const Case& c : cases) {
    const pc::CanvasPlace p = pc::place_canvas(c.area);
    EXPECT_EQ(p.css, c.css) << c.area.w << "x" << c.area.h << " at " << c.area.pixelRatio;
    EXPECT_EQ(p.canvasW, c.canvasW) << c.area.w << "x" << c.area.h << " at " << c.area.pixelRatio;
    EXPECT_EQ(p.canvasH, c.canvasH) << c.area.w << "x" << c.area.h << " at " << c.area.pixelRatio;
  }
}

TEST(PageLayout, EveryCanvasIsWholePixelsAtLeastItsSizeOnTheScreen) {
  for (int w = 1; w <= 2000; w += 37) {
    for (int h = 1; h <= 1500; h += 41) {
      for (double ratio : {1.0, 1.25, 2.0, 3.0}) {
        const pc::CanvasPlace p = pc::place_canvas({0, 0, w, h, ratio});
        ASSERT_EQ(p.canvasW % 320, 0);
        ASSERT_EQ(p.canvasH % 200, 0);
        ASSERT_LE(p.canvasW, pc::LARGEST_CANVAS);
        ASSERT_LE(p.canvasH, pc::LARGEST_CANVAS);
        ASSERT_GE(p.canvasW, std::lround(p.css.w * ratio)) << w << "x" << h << " at " << ratio;
        ASSERT_GE(p.canvasH, std::lround(p.css.h * ratio)) << w << "x" << h << " at " << ratio;
        // Never more than one whole pixel more than needed.
        ASSERT_LT(p.canvasW, std::lround(p.css.w * ratio) + 320) << w << "x" << h << " at " << ratio;
        ASSERT_LT(p.canvasH, std::lround(p.css.h * ratio) + 200) << w << "x" << h << " at " << ratio;
      }
    }
  }
}

TEST(PageLayout, ViewportPointsMapOntoTheDriverRange) {
  const pc::PageArea area{10, 40, 1200, 600, 2.0};  // the picture at 210..1009 x 40..639
  struct Case {
    int x, y;
    int driverX, driverY;
    bool onPicture;
  };
  const Case cases[] = {
      {210, 40, 0, 0, true},          // the picture's top left
      {1009, 639, 639, 199, true},    // its bottom right
      {610, 340, 320, 100, true},     // its middle
      {211, 43, 0, 1, true},          // a screen pixel is two driver columns and three CSS rows
      {212, 43, 1, 1, true},
      {100, 300, 0, 86, false},       // on the bar to the left: the nearest edge
      {1100, 700, 639, 199, false},   // below and to the right, past the area
      {0, 0, 0, 0, false},            // the viewport's corner, above the area
  };
  for (const Case& c : cases) {
    int dx = -1, dy = -1;
    EXPECT_EQ(pc::page_to_driver(area, c.x, c.y, dx, dy), c.onPicture) << c.x << "," << c.y;
    EXPECT_EQ(dx, c.driverX) << c.x << "," << c.y;
    EXPECT_EQ(dy, c.driverY) << c.x << "," << c.y;
  }
}

TEST(PageLayout, EveryScreenPixelIsReachedAtItsCentre) {
  // The page's tests click at the centres of screen pixels; each must land on its own column and row.
  // (Below twice the picture's size a CSS pixel may span two screen pixels; the page is larger.)
  for (const pc::PageArea area : {pc::PageArea{0, 0, 960, 720, 1.0}, pc::PageArea{0, 0, 1280, 680, 1.0},
                                  pc::PageArea{5, 7, 700, 500, 1.0}}) {
    const ScreenRect pic = pc::letterbox(area.w, area.h);
    for (int sx = 0; sx < 320; ++sx) {
      const int x = area.x + pic.x + static_cast<int>((sx + 0.5) * pic.w / 320);
      const int y = area.y + pic.y + static_cast<int>((sx % 200 + 0.5) * pic.h / 200);
      int dx = 0, dy = 0;
      ASSERT_TRUE(pc::page_to_driver(area, x, y, dx, dy));
      ASSERT_EQ(dx / 2, sx) << area.w << "x" << area.h;
      ASSERT_EQ(dy, sx % 200) << area.w << "x" << area.h;
    }
  }
}

}  // namespace
