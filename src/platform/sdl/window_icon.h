// The program's icon for the window's title bar and the task switcher, drawn by make_assets when
// the program is built.
#pragma once

#include <cstdint>

namespace pc {

struct WindowIcon {
  int size;             // pixels square
  const uint8_t* rgba;  // size x size pixels, red, green, blue, opacity, rows from the top
};

WindowIcon window_icon();

}  // namespace pc
