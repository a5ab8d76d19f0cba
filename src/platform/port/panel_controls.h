// The machine's controls as the game's hit test has them, for the hosts' control input: the entry
// points hand them in, so that the hosts keep no copy of the rectangles.
#pragma once

#include <functional>
#include <vector>

#include "input/panel.h"
#include "platform/realtime/control_map.h"

namespace pc {

static_assert(BTN_LINE0 == static_cast<int>(ControlName::LINE_1) && BTN_SPIN == static_cast<int>(ControlName::SPIN) &&
                  BTN_COLLECT == static_cast<int>(ControlName::COLLECT) &&
                  BTN_COIN5 == static_cast<int>(ControlName::COIN_5) &&
                  BTN_COIN1 == static_cast<int>(ControlName::COIN_1) &&
                  BTN_PAGE_C == static_cast<int>(ControlName::PAY_TABLE) && BTN_QUIT == static_cast<int>(ControlName::QUIT) &&
                  BTN_PAGE_F == static_cast<int>(ControlName::HELP),
              "the control names follow the button codes");

inline ControlMap panel_controls() {
  std::vector<ControlArea> areas;
  for (const PanelArea& a : panel_areas()) areas.push_back(ControlArea{static_cast<ControlName>(a.code), a.x1, a.x2, a.y1, a.y2});
  return ControlMap(std::move(areas));
}

inline std::function<bool()> panel_listening_check() { return [] { return panel_listening(); }; }

}  // namespace pc
