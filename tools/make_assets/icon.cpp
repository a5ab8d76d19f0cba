// The program's icon: the lucky seven on a reel behind a gold frame, on the cabinet's red enamel,
// drawn with the machine's own parts and colours; corners rounded off to transparent.
#include <algorithm>
#include <cmath>

#include "gfx/draw.h"
#include "make_assets/art.h"
#include "make_assets/assets.h"
#include "platform/export/export.h"
#include "platform/headless_host.h"
#include "platform/pc_numbers.h"

namespace art {
namespace {

constexpr int SEVEN = 3;           // the symbol's number in draw_symbol
constexpr int SYMBOL_W = 24, SYMBOL_H = 20;
constexpr int SCRATCH_X = 200, SCRATCH_Y = 100;  // where the symbol is drawn before it is enlarged
constexpr double CORNER = 9.5;     // radius of the rounded corners, in icon pixels

// The icon's design, ICON_BASE pixels square, at the top left of the screen.
void draw_design() {
  const Colours& c = colours();
  clear(BLACK);
  vgradient(0, 0, ICON_BASE - 1, ICON_BASE - 1, c.red, 9, 4);
  bevel(3, 3, ICON_BASE - 4, ICON_BASE - 4, c.gold.at(14), c.gold.at(5), 3);
  // The reel behind its glass: light in the middle, shaded towards the top and the bottom.
  for (int y = 6; y <= ICON_BASE - 7; ++y) {
    const int edge = std::min(y - 6, ICON_BASE - 7 - y);
    hline(6, ICON_BASE - 7, y, edge >= 7 ? c.reel.at(7) : c.reel.at(edge));
  }
  draw_symbol(SEVEN, SCRATCH_X, SCRATCH_Y);
  const int x0 = (ICON_BASE - 2 * SYMBOL_W) / 2, y0 = (ICON_BASE - 2 * SYMBOL_H) / 2;
  for (int y = 0; y < 2 * SYMBOL_H; ++y)
    for (int x = 0; x < 2 * SYMBOL_W; ++x) {
      const int v = get(SCRATCH_X + x / 2, SCRATCH_Y + y / 2);
      if (v != REEL) put(x0 + x, y0 + y, v);
    }
}

// How much of pixel (x, y) of a size x size icon lies inside its rounded square (0..255).
int coverage(int x, int y, int size) {
  const double r = CORNER * size / ICON_BASE;
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
      const double dx = std::max({r - px, px - (size - r), 0.0});
      const double dy = std::max({r - py, py - (size - r), 0.0});
      if (dx * dx + dy * dy <= r * r) ++inside;
    }
  return inside * 255 / 16;
}

}  // namespace

std::vector<uint8_t> draw_icon(int size) {
  if (size <= 0 || size % ICON_BASE != 0 || size > ICON_LARGEST) return {};
  pc::HeadlessHost m;
  set_mode_13h();
  draw_design();
  const uint8_t* pal = machine_palette();
  const int scale = size / ICON_BASE;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int v = get(x / scale, y / scale);
      uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      for (int k = 0; k < 3; ++k) p[k] = pc::dac_to_8bit(pal[v * 3 + k]);
      p[3] = static_cast<uint8_t>(coverage(x, y, size));
    }
  return rgba;
}

int write_icon(const std::filesystem::path& file, int size) {
  const std::vector<uint8_t> rgba = draw_icon(size);
  return !rgba.empty() && pc::write_png_rgba(file, size, size, rgba) ? 0 : 1;
}

}  // namespace art
