// The machine's controls as the hosts reach them without aiming the mouse: the keys and the game
// pad's buttons that press them, and the control a press just beside one was meant for.
//
// The controls' hot rectangles are the game's own; the entry point hands them in. Positions here
// are screen pixels (x 0..319, y 0..199), the game's, not the driver's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pc {

// The controls in the order of the game's button codes (0 the first line button .. 11).
enum class ControlName : uint8_t {
  LINE_1, LINE_2, LINE_3, LINE_4, LINE_5, SPIN, COLLECT, COIN_5, COIN_1, PAY_TABLE, QUIT, HELP,
};
constexpr int CONTROL_COUNT = 12;

// One control's hot rectangle, inclusive.
struct ControlArea {
  ControlName name;
  int x1, x2, y1, y2;
  int centre_x() const { return (x1 + x2) / 2; }
  int centre_y() const { return (y1 + y2) / 2; }
  bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The game pad's buttons, as each host reads them (the standard layout: A below, Y above).
enum PadButton : uint32_t {
  PAD_A = 1u << 0, PAD_B = 1u << 1, PAD_X = 1u << 2, PAD_Y = 1u << 3,
  PAD_BACK = 1u << 4, PAD_START = 1u << 5, PAD_LEFT_SHOULDER = 1u << 6, PAD_RIGHT_SHOULDER = 1u << 7,
  PAD_UP = 1u << 8, PAD_DOWN = 1u << 9, PAD_LEFT = 1u << 10, PAD_RIGHT = 1u << 11,
};
// The pad button that is the mouse's left button.
constexpr uint32_t PAD_CLICK = PAD_A;

// A key that presses a control, by PC scan code.
struct ControlKey {
  uint16_t scanCode;
  ControlName control;
};
// Every key that presses a control: 1-5 the lines, Space and Enter spin, C collects, Q and W drop
// a 5 mk and a 1 mk coin, H and P show the help and the pay table, X the quit button.
std::span<const ControlKey> control_keys();
// The control a key presses, if any.
std::optional<ControlName> control_of_key(uint16_t scanCode);
// The control a pad button presses, if any (the click and the d-pad are not controls).
std::optional<ControlName> control_of_pad_button(uint32_t button);

// The controls of one machine, by name.
class ControlMap {
 public:
  ControlMap() = default;
  explicit ControlMap(std::vector<ControlArea> areas) : areas_(std::move(areas)) {}
  bool empty() const { return areas_.empty(); }
  const ControlArea* find(ControlName name) const;
  // The control under a point, if any.
  const ControlArea* at(int x, int y) const;
  // The control whose hot rectangle is nearest to a point off every control, within `margin`
  // pixels across and down (the first in the table on a tie); null when none is that near or the
  // point is on a control already.
  const ControlArea* nearest(int x, int y, int margin) const;

 private:
  std::vector<ControlArea> areas_;
};

}  // namespace pc
