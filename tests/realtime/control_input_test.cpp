// The control input in virtual time: a control's key or pad button becomes the pointer on the
// control and a press held at least a quick player's click, then the pointer back; presses just
// beside a control find it only while the panel listens; the pad's stick moves the pointer at its
// speed past its dead zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/pc.h"
#include "platform/pc_numbers.h"
#include "platform/realtime/control_input.h"
#include "platform/virtual_pc.h"
#include "realtime/queue_host.h"

namespace {

using pc::Clocks;
using pc::ControlArea;
using pc::ControlInput;
using pc::ControlName;
using Delivery = pc::InputQueue::Delivery;

using realtimetest::QueueHost;

// Two controls: a wide one and a narrow slot beside it.
const std::vector<ControlArea> AREAS = {
    {ControlName::SPIN, 100, 130, 50, 60},
    {ControlName::COIN_5, 140, 145, 10, 40},
};

struct ControlRig {
  QueueHost host;
  pc::VirtualPc pc{host};
  pc::InputQueue queue{pc};
  ControlInput controls{queue};
  std::vector<Delivery> log;
  bool listening = true;
  ControlRig() {
    host.queue = &queue;
    queue.log_deliveries(&log);
    controls.set_controls(pc::ControlMap(AREAS), [this] { return listening; });
  }
  void to(double ms) { pc.advance_to(std::max(pc.now(), pc::clocks_from_ms(ms))); }
  Clocks at() const { return pc.now(); }
  // The program reads the mouse, as the game's polling loops do.
  void poll_for(double ms) {
    const Clocks end = pc.now() + pc::clocks_from_ms(ms);
    while (pc.now() < end) {
      pc::regsIn.ax = pc::MOUSE_STATUS;
      pc::int86(pc::INT_MOUSE, &pc::regsIn, &pc::regsOut);
      to(pc::ms_from_clocks(pc.now()) + 1);
    }
  }
  std::vector<Delivery> mice() const {
    std::vector<Delivery> out;
    for (const Delivery& d : log) {
      if (d.kind == Delivery::MOUSE) out.push_back(d);
    }
    return out;
  }
};

TEST(ControlInput, AControlKeyIsAQuickClickOnTheControlsCentreAndThePointerComesBack) {
  ControlRig r;
  r.controls.mouse(r.at(), 20, 30, 0);
  r.to(10);
  // Space presses the spin control and is let go at once.
  EXPECT_TRUE(r.controls.key(r.at(), pc::SC_SPACE, true));
  EXPECT_TRUE(r.controls.key(r.at(), pc::SC_SPACE, false));
  r.poll_for(200);
  const std::vector<Delivery> m = r.mice();
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ((std::vector<int>{m[1].x, m[1].y, m[1].buttons}), (std::vector<int>{230, 55, 0}));
  EXPECT_EQ(m[2].buttons, pc::MOUSE_LEFT);
  EXPECT_EQ(m[2].x, 230);
  EXPECT_EQ(m[3].buttons, 0);
  EXPECT_EQ(m[3].x, 230);
  EXPECT_EQ(m[3].at - m[2].at, ControlInput::QUICK_HOLD);
  EXPECT_EQ((std::vector<int>{m[4].x, m[4].y, m[4].buttons}), (std::vector<int>{20, 30, 0}));
  // The program never saw the key.
  EXPECT_TRUE(std::none_of(r.log.begin(), r.log.end(), [](const Delivery& d) { return d.kind != Delivery::MOUSE; }));
}

TEST(ControlInput, AHeldKeyHoldsThePressAndThePlayersMouseWaitsForIt) {
  ControlRig r;
  r.controls.key(r.at(), pc::SC_Q, true);
  r.poll_for(50);
  r.controls.mouse(r.at(), 600, 190, 0);  // the player moves meanwhile: remembered, not sent
  r.poll_for(400);
  EXPECT_EQ(r.mice().back().buttons, pc::MOUSE_LEFT);
  EXPECT_EQ(r.mice().back().x, 2 * 142);
  const Clocks up = r.at();
  r.controls.key(r.at(), pc::SC_Q, false);
  r.poll_for(20);
  const std::vector<Delivery> m = r.mice();
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[m.size() - 2].buttons, 0);
  EXPECT_LE(m[m.size() - 2].at - up, pc::clocks_from_ms(2));
  EXPECT_EQ((std::vector<int>{m.back().x, m.back().y}), (std::vector<int>{600, 190}));
}

TEST(ControlInput, OtherKeysAndShortcutsReachTheProgram) {
  struct Case {
    uint16_t key;
    bool shortcut;
    bool control;
  };
  const Case cases[] = {
      {pc::SC_ESC, false, false}, {pc::SC_A, false, false}, {pc::SC_Q, true, false}, {pc::SC_Q, false, true},
      {pc::SC_ENTER, false, true}, {pc::SC_KP_ENTER, false, true},
  };
  for (const Case& c : cases) {
    ControlRig r;
    EXPECT_EQ(r.controls.key(r.at(), c.key, true, c.shortcut), c.control) << c.key;
    EXPECT_EQ(r.controls.key(r.at(), c.key, false, c.shortcut), c.control) << c.key;
    r.poll_for(5);
    pc::kbhit();
    r.poll_for(5);
    const bool keyReached = std::any_of(r.log.begin(), r.log.end(), [](const Delivery& d) { return d.kind == Delivery::KEY_DOWN; });
    EXPECT_EQ(keyReached, !c.control) << c.key;
  }
}

TEST(ControlInput, APressJustBesideAControlFindsItOnlyWhileThePanelListens) {
  struct Case {
    int x, y, margin;
    bool listening;
    int wantX, wantY;  // screen position of the press the program sees
  };
  const Case cases[] = {
      {98, 55, 2, true, 100, 55},   // two left of the wide control: on its edge
      {97, 55, 2, true, 97, 55},    // three: too far with a mouse
      {97, 55, 6, true, 100, 55},   // on touch it is near enough
      {131, 61, 2, true, 130, 60},  // a corner
      {137, 30, 6, true, 140, 30},  // nearer the slot than the wide control
      {98, 55, 2, false, 98, 55},   // a page or a win waits: the press stays
      {110, 55, 2, true, 110, 55},  // on the control already
      {170, 100, 6, true, 170, 100},
  };
  for (const Case& c : cases) {
    ControlRig r;
    r.listening = c.listening;
    r.controls.mouse(r.at(), 2 * c.x, c.y, 0, c.margin);
    r.controls.mouse(r.at(), 2 * c.x + 1, c.y, pc::MOUSE_LEFT, c.margin);
    r.poll_for(5);
    // The pointer keeps its offset while the button is held, and comes back at the release.
    r.controls.mouse(r.at(), 2 * c.x + 1, c.y + 1, pc::MOUSE_LEFT, c.margin);
    r.poll_for(5);
    r.controls.mouse(r.at(), 2 * c.x + 1, c.y + 1, 0, c.margin);
    r.poll_for(5);
    const std::vector<Delivery> m = r.mice();
    ASSERT_EQ(m.size(), c.wantX == c.x && c.wantY == c.y ? 4u : 5u) << c.x << "," << c.y;
    EXPECT_EQ(m[1].buttons, pc::MOUSE_LEFT);
    EXPECT_EQ(m[1].x >> 1, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(m[1].y, c.wantY) << c.x << "," << c.y;
    EXPECT_EQ(m[2].y - m[1].y, 1);
    EXPECT_EQ(m[3].buttons, 0);
    EXPECT_EQ((std::vector<int>{m.back().x, m.back().y}), (std::vector<int>{2 * c.x + 1, c.y + 1}));
  }
}

TEST(ControlInput, ThePadsStickMovesThePointerAtItsSpeedPastTheDeadZone) {
  struct Case {
    double stickX, stickY;
    uint32_t buttons;
    double wantDx, wantDy;  // screen pixels in one second
  };
  const double full = ControlInput::PAD_SPEED;
  const Case cases[] = {
      {1, 0, 0, full, 0},
      {0, -1, 0, 0, -full},
      {ControlInput::PAD_DEAD_ZONE * 0.9, 0.1, 0, 0, 0},
      {0.6, 0, 0, full * 0.5, 0},
      {0, 0, pc::PAD_LEFT | pc::PAD_DOWN, -full, full},
      {0, 0, pc::PAD_A, 0, 0},
  };
  for (const Case& c : cases) {
    ControlRig r;
    r.controls.mouse(r.at(), 300, 100, 0);
    r.poll_for(2);
    for (int i = 0; i < 100; ++i) {
      r.controls.pad(r.at(), c.stickX, c.stickY, c.buttons, 0.01);
      r.poll_for(10);
    }
    EXPECT_EQ(r.controls.pad_moving(), c.wantDx != 0 || c.wantDy != 0);
    EXPECT_EQ(ControlInput::moves_pointer(c.stickX, c.stickY, c.buttons), c.wantDx != 0 || c.wantDy != 0)
        << "the reading alone tells it: " << c.stickX << "," << c.stickY;
    ASSERT_FALSE(r.mice().empty());
    const Delivery last = r.mice().back();
    EXPECT_NEAR(last.x / 2.0 - 150, std::clamp(c.wantDx, -150.0, 169.5), 1.0) << c.stickX << "," << c.stickY;
    EXPECT_NEAR(last.y - 100, std::clamp(c.wantDy, -100.0, 99.0), 1.0) << c.stickX << "," << c.stickY;
  }
}

TEST(ControlInput, PadButtonsClickAndPressControls) {
  ControlRig r;
  r.controls.mouse(r.at(), 50, 50, 0);
  r.poll_for(2);
  r.controls.pad(r.at(), 0, 0, pc::PAD_A, 0.01);  // the click, where the pointer is
  r.poll_for(5);
  EXPECT_EQ(r.mice().back().buttons, pc::MOUSE_LEFT);
  EXPECT_EQ(r.mice().back().x, 50);
  r.controls.pad(r.at(), 0, 0, 0, 0.01);
  r.poll_for(5);
  EXPECT_EQ(r.mice().back().buttons, 0);
  r.controls.pad(r.at(), 0, 0, pc::PAD_B, 0.01);  // spin
  r.poll_for(5);
  EXPECT_EQ(r.mice().back().buttons, pc::MOUSE_LEFT);
  EXPECT_EQ(r.mice().back().x, 230);
  r.controls.pad(r.at(), 0, 0, 0, 0.01);
  r.poll_for(200);
  EXPECT_EQ(r.mice().back().x, 50);
  EXPECT_EQ(r.mice().back().buttons, 0);
}

TEST(ControlInput, LosingTheFocusEndsAKeysPress) {
  ControlRig r;
  r.controls.key(r.at(), pc::SC_SPACE, true);
  r.poll_for(10);
  r.controls.release_everything(r.at());
  r.poll_for(200);
  ASSERT_FALSE(r.mice().empty());
  EXPECT_EQ(r.mice().back().buttons, 0);
  // The next key press is a control's press again.
  r.controls.key(r.at(), pc::SC_Q, true);
  r.poll_for(10);
  EXPECT_EQ(r.mice().back().buttons, pc::MOUSE_LEFT);
  EXPECT_EQ(r.mice().back().x, 2 * 142);
}

}  // namespace

namespace {

// A tap's move, press and release come at once, beside a control: the program sees the press on
// the control and then the release, also when it had not looked since the tap before.
TEST(ControlInput, QuickTapsBesideAControlEachComeAsAPressAndARelease) {
  ControlRig r;
  int presses = 0, releases = 0;
  for (int tap = 0; tap < 4; ++tap) {
    r.controls.mouse(r.at(), 2 * 98, 55, 0, ControlInput::TOUCH_MARGIN);
    r.controls.mouse(r.at(), 2 * 98, 55, pc::MOUSE_LEFT, ControlInput::TOUCH_MARGIN);
    r.controls.mouse(r.at(), 2 * 98, 55, 0, ControlInput::TOUCH_MARGIN);
    r.to(pc::ms_from_clocks(r.at()) + 300);  // the program does not look meanwhile
    r.poll_for(50);
  }
  int buttons = 0;
  for (const Delivery& d : r.mice()) {
    if (d.buttons && !buttons) {
      ++presses;
      EXPECT_EQ(d.x >> 1, 100);
    }
    if (!d.buttons && buttons) ++releases;
    buttons = d.buttons;
  }
  EXPECT_EQ(presses, 4);
  EXPECT_EQ(releases, 4);
  EXPECT_EQ(buttons, 0);
}

}  // namespace

namespace {

// A pad removed while its button holds a control: the host's last reading (nothing held) ends the
// press, and the pad is active until then.
TEST(ControlInput, APadGoneWhileHoldingAControlLetsGo) {
  ControlRig r;
  r.controls.pad(r.at(), 0, 0, pc::PAD_B, 0.01);
  r.poll_for(10);
  EXPECT_TRUE(r.controls.pad_active());
  EXPECT_FALSE(r.controls.pad_moving());
  EXPECT_EQ(r.mice().back().buttons, pc::MOUSE_LEFT);
  r.controls.pad(r.at(), 0, 0, 0, 0.01);
  r.poll_for(200);
  EXPECT_FALSE(r.controls.pad_active());
  EXPECT_EQ(r.mice().back().buttons, 0);
}

}  // namespace
