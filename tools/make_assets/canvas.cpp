// Drawing helpers for the artwork: shapes, shading and text, clipped to the screen.
#include <algorithm>
#include <cmath>

#include "gfx/draw.h"
#include "make_assets/art.h"
#include "platform/pc.h"

namespace art {

// Rasterises shapes, shading and text into the current machine's video memory, one palette index a
// byte, with pixel rows from the top. The shape helpers end in put or box, which do the clipping,
// so callers may pass coordinates beyond the screen. Later calls overwrite earlier ones, and
// outline and recolour read back what is already drawn, so they belong after the shapes they work
// on. Strings arrive as UTF-8 and go through cp437 before they are measured or looked up in the
// font, one byte a letter.
uint8_t* screen() { return pc::video_memory(); }

void put(int x, int y, int c) {
  if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) return;
  screen()[y * SCREEN_WIDTH + x] = static_cast<uint8_t>(c);
}

// Off the screen the result is -1, which equals no palette index, so callers can tell it from a
// pixel.
int get(int x, int y) {
  if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) return -1;
  return screen()[y * SCREEN_WIDTH + x];
}

// Corners must come in ascending order: a reversed pair leaves a loop empty and draws nothing,
// which is why hline and vline sort theirs first.
void box(int x1, int y1, int x2, int y2, int c) {
  for (int y = std::max(y1, 0); y <= std::min(y2, SCREEN_HEIGHT - 1); ++y)
    for (int x = std::max(x1, 0); x <= std::min(x2, SCREEN_WIDTH - 1); ++x) screen()[y * SCREEN_WIDTH + x] = static_cast<uint8_t>(c);
}

void hline(int x1, int x2, int y, int c) { box(std::min(x1, x2), y, std::max(x1, x2), y, c); }
void vline(int x, int y1, int y2, int c) { box(x, std::min(y1, y2), x, std::max(y1, y2), c); }
void clear(int c) { box(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, c); }

void bevel(int x1, int y1, int x2, int y2, int light, int dark, int width) {
  for (int i = 0; i < width; ++i) {
    hline(x1 + i, x2 - i, y1 + i, light);
    vline(x1 + i, y1 + i, y2 - i, light);
    // The dark sides come after the light ones, so the top right and bottom left corner pixels of
    // each ring end up dark.
    vline(x2 - i, y1 + i, y2 - i, dark);
    hline(x1 + i, x2 - i, y2 - i, dark);
  }
}

void vgradient(int x1, int y1, int x2, int y2, const Ramp& r, int from, int to) {
  for (int y = y1; y <= y2; ++y) {
    // A single row takes `from`, which avoids dividing by zero. Levels 0 to 3 over rows 10..16
    // give row 12 the level 3 * 2 / 6 = 1.
    int level = y2 == y1 ? from : from + static_cast<int>(std::lround(static_cast<double>(to - from) * (y - y1) / (y2 - y1)));
    hline(x1, x2, y, r.at(level));
  }
}

void ellipse(double cx, double cy, double rx, double ry, int c) {
  for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry)); ++y)
    for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
      // Testing the pixel's centre keeps shapes symmetric: with cx = 10 and rx = 2 the middle rows
      // cover x = 8..11, where u runs from -0.75 to 0.75.
      double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
      if (u * u + v * v <= 1.0) put(x, y, c);
    }
}

void ball(double cx, double cy, double rx, double ry, const Ramp& r, double lo, double hi) {
  const double lx = -0.45, ly = -0.6, lz = 0.66;  // light from the top left, towards the viewer
  for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry)); ++y)
    for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
      double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
      double d = u * u + v * v;
      if (d > 1.0) continue;
      // The height of a unit sphere above this point; (u, v, z) is then the surface normal, and
      // its product with the light direction gives the brightness.
      double z = std::sqrt(1.0 - d);
      double lambert = std::max(0.0, u * lx + v * ly + z * lz);
      double t = lo + (hi - lo) * lambert;
      // The highlight takes the ramp's lightest entry even when `hi` is below 1.
      if (lambert > 0.97) t = 1.0;
      put(x, y, r.shade(t));
    }
}

void polygon(const std::vector<Pt>& pts, int c) {
  polygon_fn(pts, [c](int, int) { return c; });
}

// The colour function is also called for pixels off the screen, since only put clips, so it must
// accept such coordinates.
void polygon_fn(const std::vector<Pt>& pts, const std::function<int(int, int)>& colour) {
  if (pts.size() < 3) return;
  double minY = pts[0].y, maxY = pts[0].y;
  for (const Pt& p : pts) {
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  for (int y = static_cast<int>(std::floor(minY)); y <= static_cast<int>(std::ceil(maxY)); ++y) {
    double sy = y + 0.5;
    std::vector<double> xs;
    for (size_t i = 0; i < pts.size(); ++i) {
      const Pt& a = pts[i];
      const Pt& b = pts[(i + 1) % pts.size()];
      // The half-open test counts a corner lying exactly on the sample row once where the outline
      // passes through it, and twice or not at all at a peak, so crossings stay paired. It also
      // skips level edges, whose height would be a zero divisor.
      if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy)) xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    // Crossings at 2.0 and 5.0 fill x = 2..4. A centre exactly on the right crossing is left out,
    // so polygons sharing an edge do not both paint it.
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      for (int x = static_cast<int>(std::ceil(xs[i] - 0.5)); x + 0.5 < xs[i + 1]; ++x) put(x, y, colour(x, y));
  }
}

void thick_line(double x1, double y1, double x2, double y2, double width, int c) {
  double r = width / 2.0;
  double dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
  for (int y = static_cast<int>(std::floor(std::min(y1, y2) - r)); y <= static_cast<int>(std::ceil(std::max(y1, y2) + r)); ++y)
    for (int x = static_cast<int>(std::floor(std::min(x1, x2) - r)); x <= static_cast<int>(std::ceil(std::max(x1, x2) + r)); ++x) {
      double px = x + 0.5, py = y + 0.5;
      // Nearest point of the segment, as a fraction of its length. Clamping it makes the round
      // ends; a segment of no length becomes a disc.
      double t = len2 > 0 ? std::clamp(((px - x1) * dx + (py - y1) * dy) / len2, 0.0, 1.0) : 0.0;
      double ex = px - (x1 + t * dx), ey = py - (y1 + t * dy);
      if (ex * ex + ey * ey <= r * r) put(x, y, c);
    }
}

void outline(int x1, int y1, int x2, int y2, int bg, int c) {
  std::vector<std::pair<int, int>> mark;
  auto ink = [&](int x, int y) {
    if (x < x1 || x > x2 || y < y1 || y > y2) return false;
    int v = get(x, y);
    // Pixels already in colour `c` do not count as ink, so repeating the call does not thicken the
    // outline.
    return v >= 0 && v != bg && v != c;
  };
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      if (get(x, y) == bg && (ink(x - 1, y) || ink(x + 1, y) || ink(x, y - 1) || ink(x, y + 1))) mark.push_back({x, y});
  for (auto [x, y] : mark) put(x, y, c);
}

void recolour(int x1, int y1, int x2, int y2, int from, int to) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      if (get(x, y) == from) put(x, y, to);
}

namespace {
const uint8_t* font() { return pc::getvect(pc::VECTOR_FONT_8X8).data; }
}  // namespace

void small_text(int x, int y, const std::string& utf8, int c) {
  const std::string text = cp437(utf8);
  const uint8_t* f = font();
  if (!f) return;
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast keeps codes above 127, such as 0x84 for ä, from indexing before the font.
    const uint8_t* g = f + 8 * static_cast<uint8_t>(text[i]);
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 5; ++k)
        if (g[r] & (0x40 >> k)) put(x + 6 * static_cast<int>(i) + k, y + r, c);
  }
}

int small_width(const std::string& utf8) {
  const std::string text = cp437(utf8);
  // The last letter has no gap after it: three letters take 17 pixels.
  return text.empty() ? 0 : 6 * static_cast<int>(text.size()) - 1;
}

void small_text_centered(int cx, int y, const std::string& text, int c) {
  small_text(cx - small_width(text) / 2, y, text, c);
}

void big_text(int x, int y, const std::string& utf8, int sx, int sy, int advance, int c) {
  const std::string text = cp437(utf8);
  const uint8_t* f = font();
  if (!f) return;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* g = f + 8 * static_cast<uint8_t>(text[i]);
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 7; ++k)
        if (g[r] & (0x40 >> k))
          box(x + advance * static_cast<int>(i) + k * sx, y + r * sy, x + advance * static_cast<int>(i) + k * sx + sx - 1,
              y + r * sy + sy - 1, c);
  }
}

// A text that does not fit is dropped whole, not cut: 35 letters are 314 pixels wide, so they show
// at x = 6 but not at x = 7.
void text(int x, int y, const std::string& utf8, int c) {
  const std::string s = cp437(utf8);
  // draw_text knows no clipping: keep whole glyphs on the screen.
  if (x < 0 || y < 0 || y > SCREEN_HEIGHT - 8 || x + text_width(utf8) > SCREEN_WIDTH) return;
  draw_text(static_cast<int16_t>(x), static_cast<int16_t>(y), s.c_str(), static_cast<int16_t>(c));
}

void text_shadow(int x, int y, const std::string& s, int c, int shadow) {
  // Drawn first so that the letters cover it. Its fit is tested separately, so at the right or
  // bottom edge the shadow can be missing while the text shows.
  text(x + 1, y + 1, s, shadow);
  text(x, y, s, c);
}

int text_width(const std::string& utf8) {
  const std::string s = cp437(utf8);
  return s.empty() ? 0 : 9 * static_cast<int>(s.size()) - 1;
}

std::string cp437(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(utf8[i]);
    // Both bytes of a pair become one letter, "?" when it is not in the list, so "pöytä" shrinks
    // from 7 bytes to 5. Other bytes pass unchanged.
    if (ch == 0xC3 && i + 1 < utf8.size()) {
      unsigned char n = static_cast<unsigned char>(utf8[++i]);
      switch (n) {
        case 0xA4: out += '\x84'; break;  // ä
        case 0xB6: out += '\x94'; break;  // ö
        case 0xA5: out += '\x86'; break;  // å
        case 0x84: out += '\x8E'; break;  // Ä
        case 0x96: out += '\x99'; break;  // Ö
        case 0x85: out += '\x8F'; break;  // Å
        default: out += '?'; break;
      }
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

}  // namespace art
