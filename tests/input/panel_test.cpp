// The control panel's hit test, driven by the mouse driver in virtual time: every hot rectangle at
// its edges, the press and release images at their exact places, drags and cancels.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/machine.h"
#include "game/sprites.h"
#include "gfx/palette.h"
#include "input/mouse.h"
#include "input/panel.h"
#include "platform/headless_host.h"
#include "support/game_fixtures.h"

namespace {

using pc::Clocks;
using namespace gametest;

constexpr uint8_t BG = 7;  // the screen behind the panel in these tests; no sprite pixel has it
constexpr Clocks TICK = 65536;

// A machine with the sheet cut into the sprite tables and the screen cleared to BG.
struct Panel {
  pc::HeadlessHost m;
  Panel() {
    cut_test_sheet_and_clear(m, BG);
    m.pc().trace().set_enabled(true);
  }
  ~Panel() { reset_sprite_tables(); }
  std::vector<uint8_t> screen() const { return std::vector<uint8_t>(m.pc().vga().memory(), m.pc().vga().memory() + 64000); }
  // AX of every INT 33h call traced so far.
  std::vector<uint16_t> mouse_calls() {
    std::vector<uint16_t> out;
    for (const auto& e : m.pc().trace().entries())
      if (e.kind == pc::TraceEntry::INT_CALL && e.a == pc::INT_MOUSE) out.push_back(e.b);
    return out;
  }
};

// A screen of BG with one sheet member drawn at (x, y).
std::vector<uint8_t> screen_with(const std::string& table, int member, int x, int y) {
  std::vector<uint8_t> s(64000, BG);
  paint_sheet_member(s, table, member, x, y);
  return s;
}

// One control as the player sees it: hot rectangle in screen pixels and its images.
struct ControlCase {
  const char* name;
  ButtonCode code;
  int x1, x2, y1, y2;
  const char* pressedTable;  // nullptr: no image
  int pressedMember;
  const char* releasedTable;
  int releasedMember;
  int imageX, imageY;
};

const ControlCase CONTROLS[] = {
    {"line 0", BTN_LINE0, 15, 47, 175, 188, "buttonDownSprites", 0, "buttonUpSprites", 0, 14, 174},
    {"line 1", BTN_LINE1, 58, 90, 175, 188, "buttonDownSprites", 1, "buttonUpSprites", 1, 57, 174},
    {"line 2", BTN_LINE2, 101, 133, 175, 188, "buttonDownSprites", 2, "buttonUpSprites", 2, 100, 174},
    {"line 3", BTN_LINE3, 144, 176, 175, 188, "buttonDownSprites", 3, "buttonUpSprites", 3, 143, 174},
    {"line 4", BTN_LINE4, 187, 219, 175, 188, "buttonDownSprites", 4, "buttonUpSprites", 4, 186, 174},
    {"spin", BTN_SPIN, 269, 301, 177, 190, "buttonDownSprites", 5, "buttonUpSprites", 5, 268, 176},
    {"collect", BTN_COLLECT, 231, 263, 54, 67, "buttonDownSprites", 6, "buttonUpSprites", 6, 230, 53},
    {"coin 5", BTN_COIN5, 232, 237, 12, 37, "coin5SlotFrames", 0, nullptr, 0, 222, 12},
    {"coin 1", BTN_COIN1, 274, 279, 13, 36, "coin1SlotFrames", 0, nullptr, 0, 264, 13},
    {"page C", BTN_PAGE_C, 287, 303, 51, 69, nullptr, 0, nullptr, 0, 0, 0},
    {"quit", BTN_QUIT, 248, 264, 16, 28, "quitDownSprite", 0, "quitUpSprite", 0, 246, 15},
    {"page F", BTN_PAGE_F, 137, 171, 8, 20, nullptr, 0, nullptr, 0, 0, 0},
};

struct PressResult {
  ButtonCode code;
  Clocks returnedAt;
  std::vector<uint8_t> whileHeld;  // the screen half-way through the hold
  std::vector<uint8_t> after;
  std::vector<uint16_t> mouseCalls;
};

// Left button (or `buttons`) down at driver position (dx, y) now, up again `hold` later.
PressResult press(int driverX, int y, int buttons = 1, Clocks hold = 3 * TICK) {
  Panel p;
  PressResult r;
  const Clocks t0 = p.m.now();
  p.m.mouse_at(t0, driverX, y, buttons);
  p.m.at(t0 + hold / 2, [&r](pc::HeadlessHost& m) { r.whileHeld.assign(m.pc().vga().memory(), m.pc().vga().memory() + 64000); });
  p.m.mouse_at(t0 + hold, driverX, y, 0);
  r.code = hit_test_panel();
  r.returnedAt = p.m.now() - t0;
  r.after = p.screen();
  r.mouseCalls = p.mouse_calls();
  return r;
}

// Every hot rectangle at all four edges, in reported coordinates: screen x = reported x / 2.
TEST(HitTestPanel, EveryHotRectangleAtItsEdges) {
  for (const ControlCase& c : CONTROLS) {
    SCOPED_TRACE(c.name);
    const int midX = (c.x1 + c.x2) / 2 * 2;
    const int midY = (c.y1 + c.y2) / 2;
    struct Probe {
      int driverX, y;
      bool inside;
    };
    const Probe probes[] = {
        {2 * c.x1, midY, true},      {2 * c.x1 - 1, midY, false}, {2 * c.x2 + 1, midY, true},
        {2 * c.x2, midY, true},      {2 * c.x2 + 2, midY, false}, {midX, c.y1, true},
        {midX, c.y1 - 1, false},     {midX, c.y2, true},          {midX, c.y2 + 1, false},
        {2 * c.x1, c.y1, true},      {2 * c.x2 + 1, c.y2, true},
    };
    for (const Probe& pr : probes) {
      SCOPED_TRACE("reported x " + std::to_string(pr.driverX) + ", y " + std::to_string(pr.y));
      const PressResult r = press(pr.driverX, pr.y);
      if (pr.inside) {
        EXPECT_EQ(r.code, c.code);
        // Returned when the button comes up (the collect and quit buttons read the mouse once more).
        EXPECT_GE(r.returnedAt, 3 * TICK);
        EXPECT_LT(r.returnedAt, 3 * TICK + 200);
      } else {
        EXPECT_EQ(r.code, BTN_NONE);
        EXPECT_EQ(r.mouseCalls, std::vector<uint16_t>{3});
        EXPECT_TRUE(same_screen(r.after, std::vector<uint8_t>(64000, BG)));
      }
    }
  }
}

// The press image while held, the release image after, both at their exact places; drawn only
// with the pointer hidden.
TEST(HitTestPanel, PressAndReleaseImagesAtTheirPlaces) {
  for (const ControlCase& c : CONTROLS) {
    SCOPED_TRACE(c.name);
    const PressResult r = press(2 * ((c.x1 + c.x2) / 2), (c.y1 + c.y2) / 2);
    ASSERT_EQ(r.code, c.code);
    const std::vector<uint8_t> blank(64000, BG);
    const std::vector<uint8_t> held =
        c.pressedTable ? screen_with(c.pressedTable, c.pressedMember, c.imageX, c.imageY) : blank;
    const std::vector<uint8_t> after =
        c.releasedTable ? screen_with(c.releasedTable, c.releasedMember, c.imageX, c.imageY) : held;
    EXPECT_TRUE(same_screen(r.whileHeld, held));
    EXPECT_TRUE(same_screen(r.after, after));

    // INT 33h calls: one reading, hide/show around each image, readings while held.
    std::vector<uint16_t> calls = r.mouseCalls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], 3);
    size_t i = 1;
    if (c.pressedTable) {
      ASSERT_GE(calls.size(), 4u);
      EXPECT_EQ(calls[1], 2);
      EXPECT_EQ(calls[2], 1);
      i = 3;
    }
    size_t readings = 0;
    while (i < calls.size() && calls[i] == 3) {
      ++readings;
      ++i;
    }
    EXPECT_GE(readings, 2u);  // at least one while held and the one that saw the release
    if (c.releasedTable) {
      ASSERT_GE(calls.size(), i + 2);
      EXPECT_EQ(calls[i], 2);
      EXPECT_EQ(calls[i + 1], 1);
      i += 2;
    }
    if (c.code == BTN_COLLECT || c.code == BTN_QUIT) {
      ASSERT_EQ(calls.size(), i + 1);
      EXPECT_EQ(calls[i], 3);
    } else {
      EXPECT_EQ(calls.size(), i);
    }
  }
}

TEST(HitTestPanel, LineButtonEdgesOfTheDescription) {
  struct Case {
    int driverX, y;
    ButtonCode want;
  };
  const Case cases[] = {
      {29, 180, BTN_NONE}, {30, 180, BTN_LINE0}, {60, 174, BTN_NONE}, {60, 175, BTN_LINE0},
      {60, 188, BTN_LINE0}, {60, 189, BTN_NONE}, {464, 12, BTN_COIN5}, {475, 37, BTN_COIN5},
      {462, 60, BTN_COLLECT}, {463, 54, BTN_COLLECT}, {462, 20, BTN_NONE}, {463, 37, BTN_NONE},
      {476, 20, BTN_NONE},
      // Between line buttons the band matches but no button does; the spin button is tested next.
      {100, 180, BTN_NONE}, {440, 180, BTN_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("reported x " + std::to_string(c.driverX) + ", y " + std::to_string(c.y));
    EXPECT_EQ(press(c.driverX, c.y).code, c.want);
  }
}

// Both buttons (BX = 3) or the right button alone: nothing reacts and nothing is drawn.
TEST(HitTestPanel, OnlyTheLeftButtonAlonePresses) {
  for (int buttons : {2, 3}) {
    for (const ControlCase& c : CONTROLS) {
      SCOPED_TRACE(std::string(c.name) + ", buttons " + std::to_string(buttons));
      const PressResult r = press(2 * ((c.x1 + c.x2) / 2), (c.y1 + c.y2) / 2, buttons);
      EXPECT_EQ(r.code, BTN_NONE);
      EXPECT_EQ(r.mouseCalls, std::vector<uint16_t>{3});
      EXPECT_TRUE(same_screen(r.after, std::vector<uint8_t>(64000, BG)));
    }
  }
}

TEST(HitTestPanel, NoButtonDownReturnsAtOnce) {
  Panel p;
  p.m.mouse_screen_at(p.m.now(), 30, 180, 0);
  EXPECT_EQ(hit_test_panel(), BTN_NONE);
  EXPECT_EQ(p.mouse_calls(), std::vector<uint16_t>{3});
}

// Dragged off with the button held: codes returned when the wait ends come back at once, with the
// released image drawn; the collect and quit buttons cancel instead.
TEST(HitTestPanel, DragOffWithTheButtonHeld) {
  struct Case {
    const char* name;
    int fromX, fromY, toX, toY;
    ButtonCode want;
    const char* releasedTable;
    int member, imageX, imageY;
  };
  const Case cases[] = {
      {"spin", 285, 183, 150, 100, BTN_SPIN, "buttonUpSprites", 5, 268, 176},
      {"line 0 to line 1", 30, 180, 70, 180, BTN_LINE0, "buttonUpSprites", 0, 14, 174},
      {"collect", 240, 60, 240, 100, BTN_NONE, "buttonUpSprites", 6, 230, 53},
      {"quit", 255, 20, 255, 40, BTN_NONE, "quitUpSprite", 0, 246, 15},
      {"collect to coin 5", 235, 54, 235, 37, BTN_NONE, "buttonUpSprites", 6, 230, 53},
      {"page C", 290, 60, 290, 80, BTN_PAGE_C, nullptr, 0, 0, 0},
      {"coin 1", 276, 20, 282, 20, BTN_COIN1, "coin1SlotFrames", 0, 264, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel p;
    const Clocks t0 = p.m.now();
    p.m.mouse_screen_at(t0, c.fromX, c.fromY, 1);
    p.m.mouse_screen_at(t0 + 2 * TICK, c.toX, c.toY, 1);
    p.m.mouse_screen_at(t0 + 5 * TICK, c.toX, c.toY, 0);
    const ButtonCode code = hit_test_panel();
    EXPECT_EQ(code, c.want);
    const Clocks took = p.m.now() - t0;
    EXPECT_GE(took, 2 * TICK);
    EXPECT_LT(took, 2 * TICK + 200);  // as soon as the pointer left, not at the release
    EXPECT_EQ(p.m.pc().mouse().buttons(), 1);
    const std::vector<uint8_t> want =
        c.releasedTable ? screen_with(c.releasedTable, c.member, c.imageX, c.imageY) : std::vector<uint8_t>(64000, BG);
    EXPECT_TRUE(same_screen(p.screen(), want));
  }
}

// Released over the collect or quit button: its code; released elsewhere after dragging: nothing.
TEST(HitTestPanel, CollectAndQuitCountOnlyWhenReleasedOnTheButton) {
  struct Case {
    int x, y;
    bool dragOff;
    ButtonCode want;
  };
  const Case cases[] = {
      {240, 60, false, BTN_COLLECT}, {240, 60, true, BTN_NONE}, {255, 20, false, BTN_QUIT}, {255, 20, true, BTN_NONE},
  };
  for (const Case& c : cases) {
    Panel p;
    const Clocks t0 = p.m.now();
    p.m.mouse_screen_at(t0, c.x, c.y, 1);
    if (c.dragOff) p.m.mouse_screen_at(t0 + TICK, 10, 10, 1);
    p.m.mouse_screen_at(t0 + 2 * TICK, c.dragOff ? 10 : c.x, c.dragOff ? 10 : c.y, 0);
    EXPECT_EQ(hit_test_panel(), c.want) << c.x << "," << c.y << (c.dragOff ? " dragged off" : "");
  }
}

// A picture-page area: the pointer is never hidden, nothing is drawn, the code comes back when the
// button is released.
TEST(HitTestPanel, PageAreasKeepThePointerVisible) {
  for (int x : {150, 295}) {
    Panel p;
    mouse_show();
    ASSERT_TRUE(p.m.pc().mouse().pointer_visible());
    ASSERT_EQ(p.m.pc().mouse().hide_counter(), 0);
    const int y = x == 150 ? 15 : 60;
    const Clocks t0 = p.m.now();
    p.m.mouse_screen_at(t0, x, y, 1);
    bool hiddenWhileHeld = true;
    p.m.at(t0 + TICK, [&hiddenWhileHeld](pc::HeadlessHost& m) { hiddenWhileHeld = m.pc().mouse().hide_counter() != 0; });
    p.m.mouse_screen_at(t0 + 2 * TICK, x, y, 0);
    EXPECT_EQ(hit_test_panel(), x == 150 ? BTN_PAGE_F : BTN_PAGE_C);
    EXPECT_FALSE(hiddenWhileHeld);
    EXPECT_EQ(p.m.pc().mouse().hide_counter(), 0);
    for (uint16_t ax : p.mouse_calls()) EXPECT_TRUE(ax == 1 || ax == 3) << ax;
  }
}

// With the pointer shown, a press leaves it shown (hide and show come in pairs).
TEST(HitTestPanel, PointerStaysShownAfterAPress) {
  Panel p;
  mouse_show();
  ASSERT_EQ(p.m.pc().mouse().hide_counter(), 0);
  const Clocks t0 = p.m.now();
  p.m.mouse_screen_at(t0, 240, 60, 1);
  p.m.mouse_screen_at(t0 + TICK, 240, 60, 0);
  EXPECT_EQ(hit_test_panel(), BTN_COLLECT);
  EXPECT_EQ(p.m.pc().mouse().hide_counter(), 0);
  EXPECT_TRUE(p.m.pc().mouse().pointer_visible());
}

// While a button is held the panel lamps keep blinking on their 8-tick period.
TEST(HitTestPanel, LampsBlinkWhileAButtonIsHeld) {
  Panel p;
  machineState.lampCount = 5;
  for (int e = 248; e <= 252; ++e) {
    basePalette.rgb[3 * e] = 10;
    basePalette.rgb[3 * e + 1] = 20;
    basePalette.rgb[3 * e + 2] = 30;
  }
  std::vector<std::array<uint8_t, 3>> seen;
  const std::array<uint8_t, 3> initial = {p.m.pc().vga().dac()[3 * 250], p.m.pc().vga().dac()[3 * 250 + 1], p.m.pc().vga().dac()[3 * 250 + 2]};
  const Clocks t0 = p.m.now();
  p.m.mouse_screen_at(t0, 285, 183, 1);
  for (int k : {4, 9, 13, 17, 21, 25}) {
    p.m.at(static_cast<Clocks>(k) * TICK + TICK / 2, [&seen](pc::HeadlessHost& m) {
      seen.push_back({m.pc().vga().dac()[3 * 250], m.pc().vga().dac()[3 * 250 + 1], m.pc().vga().dac()[3 * 250 + 2]});
    });
  }
  p.m.mouse_screen_at(26 * TICK, 285, 183, 0);
  EXPECT_EQ(hit_test_panel(), BTN_SPIN);
  ASSERT_EQ(seen.size(), 6u);
  using C = std::array<uint8_t, 3>;
  EXPECT_EQ(seen[0], initial);          // before the first period is due nothing is written
  EXPECT_EQ(seen[1], (C{25, 35, 45}));  // ticks 8..15: bright
  EXPECT_EQ(seen[2], (C{25, 35, 45}));
  EXPECT_EQ(seen[3], (C{10, 20, 30}));  // ticks 16..23: normal
  EXPECT_EQ(seen[4], (C{10, 20, 30}));
  EXPECT_EQ(seen[5], (C{25, 35, 45}));  // tick 24 on: bright again
}

// What a host sees of the panel's wait from inside the program's calls, where the window and the
// page take a press that comes in: whether the panel waits, at every call.
class ListeningHost : public pc::Host {
 public:
  void service_call(pc::VirtualPc&) override { seen.push_back(panel_listening()); }
  std::vector<bool> seen;
};

// A press taken in the panel's own reading of the mouse finds the panel waiting (a tap beside a
// control is then moved onto it); in another wait's reading it does not.
TEST(PanelListening, TrueInsideThePanelsOwnReadingOnly) {
  ListeningHost host;
  pc::VirtualPc pc(host);
  ASSERT_EQ(mouse_reset(), 1);
  struct Case {
    const char* name;
    void (*read)();
    bool listening;
  };
  const Case cases[] = {
      {"the panel's first reading", [] { EXPECT_EQ(hit_test_panel(), BTN_NONE); }, true},
      {"the panel again", [] { EXPECT_EQ(hit_test_panel(), BTN_NONE); }, true},
      {"another wait's reading", mouse_status, false},
      {"the panel after it", [] { EXPECT_EQ(hit_test_panel(), BTN_NONE); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.seen.clear();
    c.read();
    EXPECT_EQ(host.seen, std::vector<bool>{c.listening});  // one call: the reading
    EXPECT_EQ(panel_listening(), c.listening);
  }
}

}  // namespace
