#include "platform/realtime/control_map.h"

#include <algorithm>
#include <array>

#include "platform/pc_numbers.h"

namespace pc {

namespace {

constexpr std::array KEYS = std::to_array<ControlKey>({
    {SC_1, ControlName::LINE_1},
    {SC_2, ControlName::LINE_2},
    {SC_3, ControlName::LINE_3},
    {SC_4, ControlName::LINE_4},
    {SC_5, ControlName::LINE_5},
    {SC_SPACE, ControlName::SPIN},
    {SC_ENTER, ControlName::SPIN},
    {SC_KP_ENTER, ControlName::SPIN},
    {SC_C, ControlName::COLLECT},
    {SC_Q, ControlName::COIN_5},
    {SC_W, ControlName::COIN_1},
    {SC_H, ControlName::HELP},
    {SC_P, ControlName::PAY_TABLE},
    {SC_X, ControlName::QUIT},
});

struct PadControl {
  uint32_t button;
  ControlName control;
};
// A is the click (PAD_CLICK); B and Start spin, X collects, Y and the right shoulder drop a 1 mk
// and a 5 mk coin, the left shoulder and Back show the help and the pay table.
constexpr std::array PAD_CONTROLS = std::to_array<PadControl>({
    {PAD_B, ControlName::SPIN},
    {PAD_START, ControlName::SPIN},
    {PAD_X, ControlName::COLLECT},
    {PAD_Y, ControlName::COIN_1},
    {PAD_RIGHT_SHOULDER, ControlName::COIN_5},
    {PAD_LEFT_SHOULDER, ControlName::HELP},
    {PAD_BACK, ControlName::PAY_TABLE},
});

// Pixels between a point and a rectangle, across and down (0 inside its span).
int gap(int v, int lo, int hi) { return v < lo ? lo - v : v > hi ? v - hi : 0; }

}  // namespace

std::span<const ControlKey> control_keys() { return KEYS; }

std::optional<ControlName> control_of_key(uint16_t scanCode) {
  for (const ControlKey& k : KEYS) {
    if (k.scanCode == scanCode) return k.control;
  }
  return std::nullopt;
}

std::optional<ControlName> control_of_pad_button(uint32_t button) {
  for (const PadControl& p : PAD_CONTROLS) {
    if (p.button == button) return p.control;
  }
  return std::nullopt;
}

const ControlArea* ControlMap::find(ControlName name) const {
  for (const ControlArea& a : areas_) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

const ControlArea* ControlMap::at(int x, int y) const {
  for (const ControlArea& a : areas_) {
    if (a.contains(x, y)) return &a;
  }
  return nullptr;
}

const ControlArea* ControlMap::nearest(int x, int y, int margin) const {
  if (at(x, y)) return nullptr;
  const ControlArea* best = nullptr;
  int bestDistance = 0;
  for (const ControlArea& a : areas_) {
    const int gx = gap(x, a.x1, a.x2), gy = gap(y, a.y1, a.y2);
    if (gx > margin || gy > margin) continue;
    const int distance = gx * gx + gy * gy;
    if (!best || distance < bestDistance) best = &a, bestDistance = distance;
  }
  return best;
}

}  // namespace pc
