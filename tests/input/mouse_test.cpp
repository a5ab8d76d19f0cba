// The mouse driver interface: reset, show, hide, status and the glide along a line.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "input/mouse.h"
#include "platform/headless_host.h"

namespace {

using Point = std::pair<int, int>;

// The positions set with INT 33h function 4, in order.
std::vector<Point> positions_set(pc::HeadlessHost& m) {
  std::vector<Point> out;
  for (const auto& e : m.pc().trace().entries())
    if (e.kind == pc::TraceEntry::INT_CALL && e.a == pc::INT_MOUSE && e.b == 4) out.emplace_back(e.d, e.e);
  return out;
}

TEST(Mouse, ResetReportsWhetherADriverIsPresent) {
  {
    pc::HeadlessHost m;
    m.pc().trace().set_enabled(true);
    EXPECT_EQ(mouse_reset(), 1);
    ASSERT_EQ(m.pc().trace().entries().size(), 1u);
    EXPECT_EQ(m.pc().trace().entries()[0].kind, pc::TraceEntry::INT_CALL);
    EXPECT_EQ(m.pc().trace().entries()[0].a, pc::INT_MOUSE);
    EXPECT_EQ(m.pc().trace().entries()[0].b, 0);
  }
  {
    pc::HeadlessHost m;
    m.pc().mouse().set_present(false);
    EXPECT_EQ(mouse_reset(), 0);
  }
}

TEST(Mouse, ShowAndHideGoThroughTheDriversCounter) {
  pc::HeadlessHost m;
  ASSERT_EQ(mouse_reset(), 1);
  EXPECT_FALSE(m.pc().mouse().pointer_visible());
  mouse_show();
  EXPECT_TRUE(m.pc().mouse().pointer_visible());
  EXPECT_EQ(m.pc().mouse().hide_counter(), 0);
  mouse_hide();
  EXPECT_FALSE(m.pc().mouse().pointer_visible());
  mouse_hide();
  mouse_show();
  EXPECT_FALSE(m.pc().mouse().pointer_visible());  // two hides need two shows
  mouse_show();
  EXPECT_TRUE(m.pc().mouse().pointer_visible());
}

TEST(Mouse, StatusFillsTheOutputRegisters) {
  pc::HeadlessHost m;
  ASSERT_EQ(mouse_reset(), 1);
  m.mouse_at(m.now(), 517, 133, 3);
  mouse_status();
  EXPECT_EQ(pc::regsOut.bx, 3);
  EXPECT_EQ(pc::regsOut.cx, 517);
  EXPECT_EQ(pc::regsOut.dx, 133);
}

struct GlideCase {
  const char* name;
  int startX, startY;  // driver coordinates
  int16_t toX, toY;    // screen column, row
  std::vector<Point> want;
};

TEST(Mouse, GlideStepsOnePixelAtATimeAlongTheLine) {
  const GlideCase cases[] = {
      {"to its own position: one step", 320, 100, 160, 100, {{320, 100}}},
      {"shallow", 320, 100, 165, 104,
       {{320, 100}, {321, 100}, {322, 101}, {323, 101}, {324, 102}, {325, 102}, {326, 102}, {327, 103}, {328, 103},
        {329, 104}, {330, 104}}},
      {"steep, up and left", 320, 100, 158, 90,
       {{320, 100}, {320, 99}, {319, 98}, {319, 97}, {318, 96}, {318, 95}, {318, 94}, {317, 93}, {317, 92},
        {316, 91}, {316, 90}}},
      {"horizontal, left", 20, 50, 8, 50, {{20, 50}, {19, 50}, {18, 50}, {17, 50}, {16, 50}}},
      {"vertical, down", 100, 10, 50, 13, {{100, 10}, {100, 11}, {100, 12}, {100, 13}}},
      // On an exact diagonal the pointer ends on the target, not a row past it.
      {"diagonal", 320, 100, 162, 104, {{320, 101}, {321, 102}, {322, 103}, {323, 104}, {324, 104}}},
      {"diagonal, up and left", 10, 2, 4, 0, {{10, 1}, {9, 0}, {8, 0}}},
  };
  for (const GlideCase& c : cases) {
    SCOPED_TRACE(c.name);
    pc::HeadlessHost m;
    ASSERT_EQ(mouse_reset(), 1);
    m.mouse_at(m.now(), c.startX, c.startY, 0);
    mouse_status();  // the position is now the driver's
    m.pc().trace().set_enabled(true);
    mouse_glide_to(c.toX, c.toY);
    EXPECT_EQ(positions_set(m), c.want);
    EXPECT_EQ(m.pc().mouse().x(), 2 * c.toX);
    EXPECT_EQ(m.pc().mouse().y(), c.toY);
    // One reading first, then only the steps: no pause between them.
    ASSERT_FALSE(m.pc().trace().entries().empty());
    EXPECT_EQ(m.pc().trace().entries()[0].b, 3);
    for (const auto& e : m.pc().trace().entries()) EXPECT_NE(e.kind, pc::TraceEntry::DELAY);
    EXPECT_EQ(m.pc().trace().entries().size(), c.want.size() + 1);
  }
}

}  // namespace
