// The program's icon: the lucky seven on a reel behind a gold frame, on the cabinet's red enamel,
// drawn with the machine's own parts and colours; corners rounded off to transparent.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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

// The design enlarged by whole pixels to `size`, a multiple of ICON_BASE.
std::vector<uint8_t> enlarged(int size) {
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

// `big` (size * k pixels square) averaged down by k: each pixel the mean of its k x k block,
// weighted by their opacity, so that the transparent corners do not darken the edge.
std::vector<uint8_t> averaged(const std::vector<uint8_t>& big, int size, int k) {
  const int bigSize = size * k;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int sum[4] = {0, 0, 0, 0};
      for (int sy = 0; sy < k; ++sy)
        for (int sx = 0; sx < k; ++sx) {
          const uint8_t* q = &big[(static_cast<size_t>(y * k + sy) * bigSize + x * k + sx) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += q[c] * q[3];
          sum[3] += q[3];
        }
      uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sum[3] ? (sum[c] + sum[3] / 2) / sum[3] : 0);
      p[3] = static_cast<uint8_t>((sum[3] + k * k / 2) / (k * k));
    }
  return rgba;
}

std::string hex_colour(int v) {
  const uint8_t* pal = machine_palette();
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", pc::dac_to_8bit(pal[v * 3]), pc::dac_to_8bit(pal[v * 3 + 1]),
                pc::dac_to_8bit(pal[v * 3 + 2]));
  return text;
}

// An icon's pixels as palette indices, with the palette (r, g, b) and the opacity of its entries
// that are not opaque, which come first; the icon has far fewer than 256 colours (the design's,
// each with the corners' steps of opacity), and so makes a file about 40 % smaller than RGBA.
struct Indexed {
  std::vector<uint8_t> pixels, palette, opacity;
};

// A pixel as one number: the opaque ones sort after the others, which take the palette's first entries.
uint64_t colour_key(const uint8_t* p) {
  return static_cast<uint64_t>(p[3] == 255) << 32 | static_cast<uint64_t>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
}

Indexed indexed(const std::vector<uint8_t>& rgba) {
  std::map<uint64_t, uint8_t> entries;  // a pixel's key and its palette entry
  for (size_t i = 0; i < rgba.size(); i += 4) entries.emplace(colour_key(&rgba[i]), 0);
  if (entries.size() > 256) return {};
  Indexed out;
  for (auto& [key, entry] : entries) {
    entry = static_cast<uint8_t>(out.palette.size() / 3);
    out.palette.insert(out.palette.end(), {uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)});
    if (!(key >> 32)) out.opacity.push_back(uint8_t(key >> 24));
  }
  for (size_t i = 0; i < rgba.size(); i += 4) out.pixels.push_back(entries.at(colour_key(&rgba[i])));
  return out;
}

bool write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

std::vector<uint8_t> draw_icon(int size) {
  if (std::find(std::begin(ICON_SIZES), std::end(ICON_SIZES), size) == std::end(ICON_SIZES)) return {};
  if (size % ICON_BASE == 0) return enlarged(size);
  int k = 2;
  while ((size * k) % ICON_BASE != 0) ++k;
  return averaged(enlarged(size * k), size, k);
}

int write_icon(const std::filesystem::path& file, int size) {
  const std::vector<uint8_t> rgba = draw_icon(size);
  if (rgba.empty()) return 1;
  const Indexed icon = indexed(rgba);
  const bool written = icon.pixels.empty() ? pc::write_png_rgba(file, size, size, rgba)
                                           : pc::write_png_indexed(file, size, size, icon.pixels, icon.palette, icon.opacity);
  return written ? 0 : 1;
}

std::string icon_svg() {
  pc::HeadlessHost m;
  set_mode_13h();
  draw_design();
  // One path per colour, a rectangle for each run of that colour in a row, made taller while the
  // rows below have the same run.
  struct Rect {
    int x, y, w, h;
  };
  std::map<int, std::vector<Rect>> rects;
  std::map<std::tuple<int, int, int>, size_t> open;  // colour, x, width: its rectangle reaching the row above
  for (int y = 0; y < ICON_BASE; ++y) {
    std::map<std::tuple<int, int, int>, size_t> reaching;
    for (int x = 0; x < ICON_BASE;) {
      const int v = get(x, y);
      int end = x + 1;
      while (end < ICON_BASE && get(end, y) == v) ++end;
      const auto run = std::tuple{v, x, end - x};
      std::vector<Rect>& own = rects[v];
      const auto above = open.find(run);
      if (above != open.end()) {
        ++own[above->second].h;
        reaching[run] = above->second;
      } else {
        reaching[run] = own.size();
        own.push_back({x, y, end - x, 1});
      }
      x = end;
    }
    open = std::move(reaching);
  }
  std::map<int, std::string> paths;
  for (const auto& [v, own] : rects)
    for (const Rect& r : own)
      paths[v] += "M" + std::to_string(r.x) + " " + std::to_string(r.y) + "h" + std::to_string(r.w) + "v" +
                  std::to_string(r.h) + "h-" + std::to_string(r.w) + "z";
  const std::string n = std::to_string(ICON_BASE);
  char corner[16];
  std::snprintf(corner, sizeof corner, "%.1f", CORNER);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n + "\" height=\"" + n + "\" viewBox=\"0 0 " +
                    n + " " + n + "\" shape-rendering=\"crispEdges\">\n"
                    "<title>Karmu</title>\n"
                    "<clipPath id=\"rounded\"><rect width=\"" + n + "\" height=\"" + n + "\" rx=\"" + corner +
                    "\"/></clipPath>\n<g clip-path=\"url(#rounded)\">\n";
  for (const auto& [v, d] : paths) svg += "<path fill=\"" + hex_colour(v) + "\" d=\"" + d + "\"/>\n";
  return svg + "</g>\n</svg>\n";
}

int write_icon_source(const std::filesystem::path& file, int size) {
  const std::vector<uint8_t> rgba = draw_icon(size);
  if (rgba.empty()) return 1;
  std::string text = "// The program's icon, " + std::to_string(size) + " pixels square, drawn by make_assets.\n"
                     "#include \"platform/sdl/window_icon.h\"\n\nnamespace pc {\nnamespace {\n"
                     "const uint8_t ICON_RGBA[] = {";
  for (size_t i = 0; i < rgba.size(); ++i) text += (i % 24 == 0 ? "\n    " : " ") + std::to_string(rgba[i]) + ",";
  text += "\n};\n}  // namespace\n\nWindowIcon window_icon() { return {" + std::to_string(size) +
          ", ICON_RGBA}; }\n\n}  // namespace pc\n";
  return write_text(file, text) ? 0 : 1;
}

int write_icon_svg(const std::filesystem::path& file) { return write_text(file, icon_svg()) ? 0 : 1; }

}  // namespace art
