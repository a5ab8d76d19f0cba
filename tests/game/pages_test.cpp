// The two picture pages: what is shown, the full click that ends a page, and the machine screen
// put back exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/betting.h"
#include "game/machine.h"
#include "game/main.h"
#include "game/pages.h"
#include "game/sprites.h"
#include "gfx/draw.h"
#include "gfx/palette.h"
#include "input/mouse.h"
#include "platform/headless_host.h"
#include "support/game_fixtures.h"
#include "support/test_pictures.h"

namespace {

using namespace gametest;

// True when two screens differ only inside the 16 x 16 pointer box at screen (px, py).
bool same_outside_pointer(const Screen& a, const Screen& b, int px, int py) {
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // The box is half-open: with px = 160 it leaves out columns 160 to 175, and column 176 is
      // compared again.
      if (x >= px && x < px + 16 && y >= py && y < py + 16) continue;
      if (a[y * 320 + x] != b[y * 320 + x]) return false;
    }
  return true;
}

// Lists the mouse driver's function numbers in call order: 1 shows the pointer, 2 hides it.
// Function 3, which reads position and buttons, is left out because a polling wait can call it any
// number of times.
std::vector<uint16_t> mouse_calls(pc::HeadlessHost& m) {
  std::vector<uint16_t> calls;
  for (const pc::TraceEntry& e : m.pc().trace().entries())
    if (e.kind == pc::TraceEntry::INT_CALL && e.a == pc::INT_MOUSE && e.b != 3) calls.push_back(e.b);
  return calls;
}

// Each test starts from a composed machine screen with the pointer showing. `before` holds that
// screen without the pointer, so a test must hide the pointer before comparing with it.
class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m.set_time_limit(static_cast<pc::Clocks>(600) * pc::PIT_HZ);
    ASSERT_EQ(start_with_test_sheet(), 0);
    uint8_t* vram = pc::video_memory();
    // Each buffer holds one full 320 x 200 screen at one byte per pixel, 64000 bytes.
    pictureC = static_cast<uint8_t*>(pc::malloc(64000));
    screenSave2 = static_cast<uint8_t*>(pc::malloc(64000));
    pictureF = static_cast<uint8_t*>(pc::malloc(64000));
    const std::vector<uint8_t> c = testpic::picture_pixels('C');
    const std::vector<uint8_t> f = testpic::picture_pixels('F');
    std::memcpy(pictureC, c.data(), 64000);
    std::memcpy(pictureF, f.data(), 64000);
    const std::vector<uint8_t> a = testpic::picture_pixels('A');
    std::memcpy(vram, a.data(), 64000);
    // The first argument comes out as 3, 10 and 17 for the three rows.
    for (int16_t row = 0; row < 3; ++row) draw_counter(static_cast<int16_t>(7 * row + 3), row);
    light_line_button(2);
    machineState.credits = 3;
    machineState.lampCount = 5;
    // The game's screen, with the pointer hidden; then the pointer shown as the main loop has it.
    before = screen_of(m);
    mouse_show();
  }

  // Shows a page, snapshots it once the program waits, ends it with a click at (x, y).
  Screen show_and_click(bool pageF, int x, int y) {
    Screen during;
    // Both steps are queued before the page is called, since the call returns only after the
    // click. The snapshot comes first, while the page is still up.
    m.then([&during](pc::HeadlessHost& hm) { during = screen_of(hm); });
    m.then_click(x, y);
    if (pageF) {
      EXPECT_EQ(show_picture_f(), 0);
    } else {
      show_picture_c();
    }
    // An empty script proves that the page waited long enough for both the snapshot and the click.
    EXPECT_EQ(m.script_left(), 0u);
    return during;
  }

  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  Screen before;
};

TEST_F(PagesTest, PageCShowsPictureCAndPutsTheMachineBack) {
  // `auto` makes a copy, so later palette changes cannot alter the reference value.
  const auto dac = m.pc().vga().dac();
  const Screen during = show_and_click(false, 40, 60);
  // The pointer is still at (160, 100) in the snapshot, because the click at (40, 60) is played
  // afterwards.
  EXPECT_TRUE(same_outside_pointer(during, testpic::picture_pixels('C'), 160, 100));
  EXPECT_TRUE(m.pc().mouse().pointer_visible());
  mouse_hide();
  EXPECT_TRUE(screen_of(m) == before);
  EXPECT_TRUE(m.pc().vga().dac() == dac) << "the palette is not touched and nothing blinks";
}

TEST_F(PagesTest, PageFShowsPictureFAndReleasesItsBuffer) {
  // Taken after SetUp's allocations, so equal bytes and blocks at the end mean the page left the
  // heap balanced.
  const size_t used = m.pc().heap().used();
  const size_t blocks = m.pc().heap().blocks();
  const auto dac = m.pc().vga().dac();
  const Screen during = show_and_click(true, 300, 190);
  EXPECT_TRUE(same_outside_pointer(during, testpic::picture_pixels('F'), 160, 100));
  mouse_hide();
  EXPECT_TRUE(screen_of(m) == before);
  EXPECT_TRUE(m.pc().vga().dac() == dac);
  EXPECT_EQ(m.pc().heap().used(), used);
  EXPECT_EQ(m.pc().heap().blocks(), blocks);
  EXPECT_EQ(screenSave, nullptr);
}

TEST_F(PagesTest, EveryScreenCopyHappensWithThePointerHidden) {
  // The saved screen never holds the pointer: with the pointer over the counters the machine
  // still comes back exactly.
  m.pc().input_mouse(2 * 270, 118, 0);
  // The driver counts 640 columns across the 320-pixel screen, hence the doubled x above: 540 is
  // screen column 270.
  pc::delay(1);
  for (int page = 0; page < 2; ++page) {
    m.pc().trace().set_enabled(true);
    show_and_click(page == 1, 270, 118);
    // One hide and show pair surrounds drawing the page, the second surrounds putting the machine
    // back.
    EXPECT_EQ(mouse_calls(m), (std::vector<uint16_t>{2, 1, 2, 1})) << "page " << page;
    mouse_hide();
    EXPECT_TRUE(screen_of(m) == before) << "page " << page;
    mouse_show();
    // The hide and show made by this loop are traced too; left in, they would precede the second
    // page's calls and break its comparison.
    m.pc().trace().entries().clear();
  }
}

TEST_F(PagesTest, PageCIsOffWithoutItsBuffers) {
  // Clearing the flag is enough to turn the page off; the buffers from SetUp are still allocated
  // here.
  machineState.pagesEnabled = 0;
  m.pc().trace().set_enabled(true);
  const pc::Clocks start = m.now();
  const Screen shown = screen_of(m);
  show_picture_c();
  EXPECT_TRUE(screen_of(m) == shown);
  EXPECT_TRUE(mouse_calls(m).empty());
  // The timeline holds one entry even when no sound was made.
  EXPECT_EQ(m.pc().speaker().timeline().size(), 1u) << "no sound";
  // Under 100 timer clocks is less than a tenth of a millisecond, so the call cannot have waited
  // for a click.
  EXPECT_LT(m.now() - start, 100u);
}

TEST_F(PagesTest, PageFWithoutMemoryWarnsAndChangesNothing) {
  // The budget leaves room for 63999 more bytes, one short of a full screen, so a 64000-byte
  // request fails.
  m.pc().heap().set_budget(m.pc().heap().used() + 63999);
  m.pc().trace().set_enabled(true);
  const Screen shown = screen_of(m);
  const pc::Clocks start = m.now();
  EXPECT_EQ(show_picture_f(), -1);
  EXPECT_TRUE(screen_of(m) == shown);
  EXPECT_EQ(mouse_calls(m), (std::vector<uint16_t>{1}));
  EXPECT_TRUE(m.pc().mouse().pointer_visible());
  // 1000 Hz up to the next multiple of 5 ticks, then silence.
  const auto& timeline = m.pc().speaker().timeline();
  bool toneSeen = false;
  // A 1000 Hz tone has a timer divisor of 1193. The time check ignores speaker states from before
  // the call.
  for (const auto& s : timeline)
    if (s.time >= start && s.connected && s.gate && s.count == pc::PIT_HZ / 1000) toneSeen = true;
  EXPECT_TRUE(toneSeen);
  EXPECT_FALSE(timeline.back().connected);
  EXPECT_EQ(m.pc().runtime().bios_ticks() % 5, 0u);
  // A BIOS tick lasts 65536 timer clocks, so five ticks plus a little slack is the longest the
  // warning may take.
  EXPECT_LE(m.now() - start, 5u * 65536u + 1000u);
}

TEST_F(PagesTest, KeysPressedDuringAPageStayForTheMainLoop) {
  // Esc arrives while the page waits and the click ends it, so code 27 must still be in the
  // keyboard buffer afterwards.
  m.then([](pc::HeadlessHost& hm) { hm.key_at(hm.now(), pc::SC_ESC); });
  m.then_click(50, 50);
  show_picture_c();
  ASSERT_TRUE(pc::kbhit());
  EXPECT_EQ(pc::getch(), 27);
}

// Button states on the timeline (ms after the start, buttons) and when the wait must end.
struct ClickCase {
  const char* name;
  // Bit 0 of the button value is left and bit 1 is right, so 3 means both are held.
  std::vector<std::pair<int, int>> events;
  int endsAtMs;
};

class FullClickTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(FullClickTest, EndsAtTheRightMoment) {
  const ClickCase& c = GetParam();
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  m.set_time_limit(static_cast<pc::Clocks>(60) * pc::PIT_HZ);
  reset_program_state();
  const pc::Clocks start = m.now();
  // All events are scheduled before the wait begins, because it blocks until one of them ends it.
  for (const auto& [ms, buttons] : c.events) m.mouse_screen_at(start + pc::clocks_from_ms(ms), 100, 100, buttons);
  wait_full_click();
  const double endedMs = pc::ms_from_clocks(m.now() - start);
  EXPECT_NEAR(endedMs, c.endsAtMs, 0.1);
}

// The cases fit one rule: the wait needs a state of exactly 1, then ends at the first different
// state. For 3, 1, 0 at 100, 200 and 400 ms, the 3 does not count, the 1 arms it and the 0 ends it
// at 400.
INSTANTIATE_TEST_SUITE_P(
    Buttons, FullClickTest,
    ::testing::Values(ClickCase{"LeftPressAndRelease", {{100, 1}, {300, 0}}, 300},
                      ClickCase{"RightAloneNeverCounts", {{100, 2}, {300, 0}, {500, 1}, {700, 0}}, 700},
                      ClickCase{"RightAddedToLeftEndsIt", {{100, 1}, {300, 3}, {900, 0}}, 300},
                      ClickCase{"BothFirstThenLeftAlone", {{100, 3}, {200, 1}, {400, 0}}, 400},
                      ClickCase{"HeldFromTheStartEndsOnRelease", {{0, 1}, {50, 0}}, 50},
                      ClickCase{"LeftReleasedToRight", {{100, 1}, {200, 2}, {400, 0}}, 200}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

}  // namespace
