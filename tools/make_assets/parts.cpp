// The machine's small parts: reel symbols, counter digits, buttons, coin slots, coins and the
// coin tray. Each is drawn in its own rectangle, the same way on the sprite sheet and on the
// pictures that show it in place.
#include <cmath>

#include "make_assets/art.h"
#include "make_assets/words.h"

namespace art {
namespace {

// ---- reel symbols (24 x 20 on the reel colour) ------------------------------------------------

void leaf(double x, double y, double dx, double dy, double w) {
  // A pointed leaf from (x, y) along (dx, dy), `w` wide in the middle.
  const Colours& c = colours();
  // The two lengths may not both be zero, since the side offset is divided by len. That offset is
  // (dx, dy) turned a quarter circle and cut to half of `w`: for the cherries' leaf (7, 1.5) with
  // w = 4, len is about 7.16 and (nx, ny) about (-0.42, 1.96).
  double len = std::sqrt(dx * dx + dy * dy);
  double nx = -dy / len * w / 2, ny = dx / len * w / 2;
  polygon({{x, y}, {x + dx / 2 + nx, y + dy / 2 + ny}, {x + dx, y + dy}, {x + dx / 2 - nx, y + dy / 2 - ny}}, c.green.at(6));
  // The vein goes on after the blade and stops at 0.8 of the length, so the tip stays plain.
  thick_line(x, y, x + dx * 0.8, y + dy * 0.8, 1.0, c.green.at(3));
}

void cherries(int x, int y) {
  const Colours& c = colours();
  // Both stalks and the leaf meet at (13.5, 3). The stalks come before the fruits, which then
  // cover their lower ends.
  thick_line(x + 7.5, y + 12, x + 13.5, y + 3, 1.4, c.green.at(4));
  thick_line(x + 16, y + 13, x + 13.5, y + 3, 1.4, c.green.at(4));
  leaf(x + 13.5, y + 3, 7, 1.5, 4);
  ball(x + 7, y + 13, 4.8, 4.6, c.cherry);
  ball(x + 16, y + 13.5, 4.8, 4.6, c.cherry);
}

void melon(int x, int y) {
  const Colours& c = colours();
  auto bowl = [&](double r, int col) {
    // Only a square below the cut edge is scanned, so each bowl is the lower half of an ellipse. A
    // pixel outside the curve gets back the colour it already has, which keeps the larger bowls
    // visible and means the background must be filled first. As the curve is 1.08 times as deep as
    // the square, its bottom ends in a short flat edge.
    polygon_fn({{x + 12 - r, y + 5.0}, {x + 12 + r, y + 5.0}, {x + 12 + r, y + 5.0 + r}, {x + 12 - r, y + 5.0 + r}},
               [&](int px, int py) {
                 double u = (px + 0.5 - (x + 12)) / r, v = (py + 0.5 - (y + 5)) / (r * 1.08);
                 return u * u + v * v <= 1.0 ? col : get(px, py);
               });
  };
  // Largest first: each smaller bowl covers the middle of the one before and leaves a ring of it.
  // The radii 10.8, 9.6 and 8.8 leave a rind in three greens around the flesh of radius 8.
  bowl(10.8, c.green.at(4));
  bowl(9.6, c.green.at(8));
  bowl(8.8, c.green.at(11));
  bowl(8.0, c.melon.at(3));
  bowl(5.5, c.melon.at(4));
  // The cut edge spans just the flesh, 12 - 8 = 4 to 12 + 8 = 20, and leaves the rind's ends
  // green.
  hline(x + 4, x + 20, y + 5, c.melon.at(5));
  const int seeds[][2] = {{7, 8}, {11, 10}, {15, 8}, {9, 12}, {14, 12}, {12, 7}, {17, 10}, {6, 10}};
  for (auto& s : seeds) {
    put(x + s[0], y + s[1], c.outline);
    put(x + s[0], y + s[1] + 1, c.gray.at(2));
  }
}

void lemon(int x, int y) {
  const Colours& c = colours();
  // The two pointed ends go first, so that the body covers their bases.
  polygon({{x + 1.5, y + 11}, {x + 5, y + 8}, {x + 5, y + 14}}, c.yellow.at(6));
  polygon({{x + 22.5, y + 9}, {x + 19, y + 6}, {x + 19, y + 13}}, c.yellow.at(8));
  ball(x + 12, y + 10.5, 9.0, 6.6, c.yellow, 0.3);
  leaf(x + 15, y + 4.5, 5, -2.5, 3);
  for (int i = 0; i < 6; ++i) put(x + 7 + 2 * i, y + 13 + (i % 2), c.yellow.at(6));
}

void seven(int x, int y) {
  const Colours& c = colours();
  std::vector<Pt> shape = {{x + 3.0, y + 2.0},  {x + 21.0, y + 2.0},  {x + 21.0, y + 6.0}, {x + 14.5, y + 18.0},
                           {x + 8.0, y + 18.0}, {x + 14.5, y + 6.5}, {x + 7.0, y + 6.5},  {x + 7.0, y + 8.0},
                           {x + 3.0, y + 8.0}};
  // The red darkens by one level every two rows: row 2 gets level 10 - 1 = 9, row 17 gets 10 - 8 =
  // 2. All these lie within the ramp's 12 entries.
  polygon_fn(shape, [&](int, int py) { return c.cherry.at(10 - (py - y) / 2); });
  // A light edge along the top and the stroke.
  hline(x + 4, x + 20, y + 3, c.cherry.at(11));
  thick_line(x + 19.5, y + 6, x + 13, y + 17, 1.0, c.cherry.at(9));
}

void bell(int x, int y) {
  const Colours& c = colours();
  ball(x + 12, y + 3, 1.8, 1.8, c.gold);
  std::vector<Pt> shape = {{x + 9.0, y + 4.0},  {x + 15.0, y + 4.0},  {x + 17.5, y + 7.0}, {x + 18.0, y + 12.0},
                           {x + 21.5, y + 15.5}, {x + 2.5, y + 15.5}, {x + 6.0, y + 12.0}, {x + 6.5, y + 7.0}};
  // Brightness falls with the square of the distance from column 10. Beside it u is 0.05 and the
  // shade about 0.95, level 14 of the gold; at column 20 u is 1.05 and the result just below 0,
  // which shade() clamps to the darkest entry.
  polygon_fn(shape, [&](int px, int) {
    double u = (px + 0.5 - (x + 10.0)) / 10.0;  // light a little left of the middle
    return c.gold.shade(0.95 - 0.9 * u * u);
  });
  hline(x + 3, x + 21, y + 15, c.gold.at(4));
  ball(x + 12, y + 16.8, 2.2, 1.8, c.gold, 0.2, 0.8);
  vline(x + 9, y + 6, y + 12, c.gold.at(15));
}

void orange(int x, int y) {
  const Colours& c = colours();
  ball(x + 12, y + 11.5, 8.6, 7.8, c.orange, 0.25);
  const int dots[][2] = {{9, 10}, {13, 9}, {16, 12}, {11, 14}, {14, 15}, {8, 13}, {17, 9}};
  for (auto& d : dots) put(x + d[0], y + d[1], c.orange.at(5));
  leaf(x + 12, y + 4, 6, -2, 3.2);
  put(x + 12, y + 4, c.brown.at(2));
}

void plum(int x, int y) {
  const Colours& c = colours();
  thick_line(x + 12, y + 4, x + 13.5, y + 1.5, 1.2, c.brown.at(3));
  leaf(x + 13, y + 2.5, -6.5, -0.5, 3);
  ball(x + 12, y + 11.5, 7.4, 7.6, c.purple, 0.2);
  // The crease bends one pixel to the left in rows 10 to 13.
  for (int py = 6; py <= 16; ++py) put(x + 11 + (py > 9 && py < 14 ? -1 : 0), y + py, c.purple.at(3));
}

void grapes(int x, int y) {
  const Colours& c = colours();
  thick_line(x + 12, y + 5, x + 12.5, y + 1.5, 1.3, c.brown.at(3));
  leaf(x + 12.5, y + 2.5, 7, 0.5, 3);
  // Centres of the grapes in rows of 4, 3, 2 and 1. They lie closer together than their width of
  // 5.4, so each later grape overlaps its neighbours and the lower rows seem to hang in front.
  const double g[][2] = {{6, 6.5}, {10.5, 6}, {15, 6}, {19, 6.5}, {8.5, 10}, {13, 10}, {17.5, 10}, {10.5, 13.5},
                         {15, 13.5}, {12.7, 16.5}};
  for (auto& p : g) ball(x + p[0], y + p[1], 2.7, 2.7, c.green, 0.35);
}

void bar(int x, int y) {
  const Colours& c = colours();
  // Two crossed boxes, one a pixel taller and the other a pixel wider at each side, make an
  // outline whose four corner pixels stay in the reel colour.
  box(x + 2, y + 4, x + 21, y + 15, c.outline);
  box(x + 1, y + 5, x + 22, y + 14, c.outline);
  bevel(x + 2, y + 5, x + 21, y + 14, c.gold.at(13), c.gold.at(6));
  small_text_centered(x + 12, y + 6, "BAR", WHITE);
}

void joker(int x, int y) {
  const Colours& c = colours();
  // Collar.
  for (int i = 0; i < 8; ++i)
    polygon({{x + 5.0 + 2 * i, y + 16.0}, {x + 7.0 + 2 * i, y + 16.0}, {x + 6.0 + 2 * i, y + 18.5}},
            i % 2 ? c.cherry.at(8) : WHITE);
  // The head covers the top of the collar, and the hat and its yellow band drawn next cover the
  // top of the head.
  ball(x + 12, y + 12, 6.0, 5.2, c.skin, 0.35);
  // Three-pointed hat with a bell on each point.
  polygon({{x + 6.0, y + 9.0}, {x + 2.0, y + 2.5}, {x + 10.0, y + 6.0}}, c.cherry.at(8));
  polygon({{x + 9.0, y + 8.0}, {x + 12.0, y + 1.0}, {x + 15.0, y + 8.0}}, c.green.at(7));
  polygon({{x + 18.0, y + 9.0}, {x + 22.0, y + 2.5}, {x + 14.0, y + 6.0}}, c.blue.at(8));
  box(x + 6, y + 7, x + 18, y + 8, c.yellow.at(9));
  // The bells come after the hat so that they sit over its three points.
  ball(x + 2.5, y + 3, 1.6, 1.6, c.gold);
  ball(x + 12, y + 1.8, 1.6, 1.6, c.gold);
  ball(x + 21.5, y + 3, 1.6, 1.6, c.gold);
  // Face.
  put(x + 10, y + 11, c.outline);
  put(x + 14, y + 11, c.outline);
  put(x + 8, y + 13, c.cherry.at(7));
  put(x + 16, y + 13, c.cherry.at(7));
  // The mouth's corners are one row above its middle, which makes the smile.
  put(x + 9, y + 14, c.cherry.at(6));
  hline(x + 10, x + 14, y + 15, c.cherry.at(6));
  put(x + 15, y + 14, c.cherry.at(6));
}

// ---- seven-segment digits ---------------------------------------------------------------------

// Segments a..g of each digit, bit 0 = a.
constexpr uint8_t SEGMENTS[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// ---- buttons ----------------------------------------------------------------------------------

const Ramp& button_ramp(int button) {
  const Colours& c = colours();
  switch (button) {
    case 0: return c.blue;
    case 1: return c.cyan;
    case 2: return c.green;
    case 3: return c.red;
    case 4: return c.orange;
    case 5: return c.gold;
    default: return c.orange;
  }
}

// The path of a pay line as a little picture on its button.
void line_icon(int line, int x, int y, int col) {
  static const int rows[5][3] = {{0, 0, 0}, {1, 1, 1}, {-1, -1, -1}, {1, 0, -1}, {-1, 0, 1}};
  for (int r = 0; r < 2; ++r)
    thick_line(x + 1.5 + r * 5, y + 3.5 + 3 * rows[line][r], x + 6.5 + r * 5, y + 3.5 + 3 * rows[line][r + 1], 1.3, col);
}

}  // namespace

void draw_symbol(int symbol, int x, int y) {
  // The fill has to come first: the melon reads pixels back, and the outline step below is given
  // REEL as the background. The icon also skips REEL pixels when it enlarges a symbol, so a shape
  // should not use that entry for its own parts.
  box(x, y, x + 23, y + 19, REEL);
  switch (symbol) {
    case 0: cherries(x, y); break;
    case 1: melon(x, y); break;
    case 2: lemon(x, y); break;
    case 3: seven(x, y); break;
    case 4: bell(x, y); break;
    case 5: orange(x, y); break;
    case 6: plum(x, y); break;
    case 7: grapes(x, y); break;
    case 8: bar(x, y); break;
    default: joker(x, y); break;
  }
  // Runs once the whole shape is there. Clearing the top and bottom rows must follow it, or
  // outline pixels could remain in them.
  outline(x, y, x + 23, y + 19, REEL, colours().outline);
  // The top and bottom rows stay the reel's colour, so that a reel drawn a pixel high or low
  // leaves nothing behind.
  hline(x, x + 23, y, REEL);
  hline(x, x + 23, y + 19, REEL);
}

void draw_digit(int digit, int x, int y) {
  const Colours& c = colours();
  box(x, y, x + 9, y + 13, c.ledBg);
  // A number outside 0..9 lights nothing and gives a blank counter place. For 2 the mask 0x5B has
  // bits 0, 1, 3, 4 and 6 set, which lights a, b, d, e and g.
  uint8_t on = digit >= 0 && digit <= 9 ? SEGMENTS[digit] : 0;
  struct Seg {
    int x1, y1, x2, y2;
  };
  // Corners are inclusive and in the order of the mask's bits: top, upper right, lower right,
  // bottom, lower left, upper left, middle. Reordering them means changing SEGMENTS too.
  const Seg seg[7] = {{3, 1, 6, 2}, {7, 3, 8, 5}, {7, 8, 8, 10}, {3, 11, 6, 12}, {1, 8, 2, 10}, {1, 3, 2, 5}, {3, 6, 6, 7}};
  for (int s = 0; s < 7; ++s) {
    bool lit = on & (1 << s);
    // Unlit segments are painted as well, so the whole figure 8 shows dimly behind each digit.
    box(x + seg[s].x1, y + seg[s].y1, x + seg[s].x2, y + seg[s].y2, lit ? c.ledOn : c.ledOff);
    if (lit) {
      // A hot core along the segment.
      if (seg[s].x2 - seg[s].x1 > seg[s].y2 - seg[s].y1)
        hline(x + seg[s].x1 + 1, x + seg[s].x2 - 1, y + seg[s].y1, c.ledHot);
      else
        vline(x + seg[s].x1, y + seg[s].y1 + 1, y + seg[s].y2 - 1, c.ledHot);
    }
  }
}

void draw_button(int button, ButtonState state, int x, int y) {
  const Colours& c = colours();
  const Ramp& r = button_ramp(button);
  const int x2 = x + 34, y2 = y + 15;
  // Dark rim, then the chrome bezel: raised when up, sunken when pressed.
  box(x, y, x2, y2, c.outline);
  // Pressing swaps the dark and light edges of both bevels.
  if (state == BUTTON_DOWN) {
    bevel(x + 1, y + 1, x2 - 1, y2 - 1, c.gray.at(3), c.gray.at(12), 1);
    bevel(x + 2, y + 2, x2 - 2, y2 - 2, c.gray.at(2), c.gray.at(9), 1);
  } else {
    bevel(x + 1, y + 1, x2 - 1, y2 - 1, c.gray.at(14), c.gray.at(4), 1);
    bevel(x + 2, y + 2, x2 - 2, y2 - 2, c.gray.at(11), c.gray.at(6), 1);
  }
  // The face: a lamp entry when up (it blinks), the bright colour when lit, dark when pressed.
  int face, ink;
  if (state == BUTTON_UP) {
    // The faces of buttons 0 to 5 use palette entries that no ramp shares, so a change to one
    // entry recolours that face without redrawing. The collect button has no such entry and takes
    // a plain orange.
    face = button < 5 ? PANEL_LAMP + button : button == 5 ? BET_LAMP : r.at(8);
    ink = c.outline;
  } else if (state == BUTTON_LIT) {
    face = button < 5 ? LAMP_LIT[button] : r.at(r.size() - 2);
    ink = c.outline;
  } else {
    // A third of the way up the ramp, whatever its length: level 4 of the 12 blues, 5 of the 16
    // reds, 2 of the 8 cyans.
    face = r.at(r.size() / 3);
    ink = c.gray.at(1);
  }
  // A pressed face starts one pixel further right and down while its far edges stay put, and the
  // label moves with it.
  int shift = state == BUTTON_DOWN ? 1 : 0;
  box(x + 3 + shift, y + 3 + shift, x2 - 3, y2 - 3, face);
  if (state == BUTTON_LIT) {
    hline(x + 4, x2 - 4, y + 3, WHITE);
    hline(x + 4, x2 - 4, y2 - 3, r.at(r.size() - 1));
  } else if (state == BUTTON_UP) {
    hline(x + 4, x2 - 4, y + 3, c.gray.at(13));
  }
  int tx = x + shift, ty = y + 4 + shift;
  if (button < 5) {
    small_text(tx + 6, ty, std::string(1, static_cast<char>('1' + button)), ink);
    line_icon(button, tx + 16, ty - 0, ink);
  } else {
    small_text_centered(tx + 17, ty, button == 5 ? words().spin : words().collect, ink);
  }
}

void draw_quit(bool down, int x, int y) {
  const Colours& c = colours();
  box(x, y, x + 20, y + 16, c.panel);
  ellipse(x + 9.5, y + 8.5, 8.5, 8.5, c.outline);
  ball(x + 9.5, y + 8.5, 7.6, 7.6, c.gray, 0.2, 0.9);
  // The ball and the ring move by a fraction of a pixel when pressed; the bar, drawn at whole
  // pixels, moves by one.
  double s = down ? 0.6 : 0.0;
  ball(x + 9.5 + s, y + 8.5 + s, 5.4, 5.4, c.red, down ? 0.05 : 0.2, down ? 0.6 : 1.0);
  // A power sign: a broken ring with a bar through the gap.
  int ink = down ? c.red.at(13) : WHITE;
  for (int a = 0; a < 360; a += 4) {
    if (a > 315 || a < 45) continue;
    double t = (a + 90) * 3.14159265358979 / 180.0;
    put(static_cast<int>(x + 9.5 + s + 3.0 * std::cos(t)), static_cast<int>(y + 9.0 + s + 3.0 * std::sin(t)), ink);
  }
  vline(x + 9 + (down ? 1 : 0), y + 4 + (down ? 1 : 0), y + 8 + (down ? 1 : 0), ink);
}

void draw_coin_slot(int kind, int frame, int x, int y) {
  const Colours& c = colours();
  // `kind` is the coin's value: 5 gives the taller slot with a gold coin, anything else the slot
  // for 1 with a gray one.
  const int h = kind == 5 ? 26 : 24;
  const int y2 = y + h - 1;
  box(x, y, x + 15, y2, c.panel);
  // Chrome plate with the value on it and the slit on the right.
  box(x + 3, y, x + 15, y2, c.gray.at(10));
  bevel(x + 3, y, x + 15, y2, c.gray.at(14), c.gray.at(4), 1);
  for (int py = y + 1; py < y2; ++py) put(x + 4, py, c.gray.at(12));
  small_text(x + 4, y + h / 2 - 3, kind == 5 ? "5" : "1", c.outline);
  box(x + 10, y + 3, x + 14, y2 - 3, c.gray.at(5));
  bevel(x + 10, y + 3, x + 14, y2 - 3, c.gray.at(3), c.gray.at(13), 1);
  box(x + 11, y + 4, x + 13, y2 - 4, c.shadow);
  const Ramp& metal = kind == 5 ? c.gold : c.gray;
  double cy = y + h / 2.0;
  // The coin keeps its height while its half width shrinks from 6.2 to 3.2, then becomes a line
  // one pixel wide, which reads as turning into the slit.
  switch (frame) {
    case 0:  // the coin pushed against the slit
      ellipse(x + 12, cy, 6.2, 6.2, c.outline);
      ball(x + 12, cy, 5.6, 5.6, metal, 0.3);
      break;
    case 1:  // half way in, turned edge-on
      ellipse(x + 12, cy, 3.2, 6.2, c.outline);
      ball(x + 12, cy, 2.6, 5.6, metal, 0.3);
      break;
    case 2:  // only the edge shows
      vline(x + 12, static_cast<int>(cy) - 4, static_cast<int>(cy) + 4, metal.at(metal.size() - 3));
      break;
    default:  // empty
      break;
  }
}

void draw_coin(int coin, int x, int y) {
  const Colours& c = colours();
  box(x, y, x + 16, y + 14, BLACK);
  // The number holds both value and pose: 0 to 2 are the coin of 1, 3 to 5 the coin of 5, and the
  // remainder by 3 picks the pose. Coin 4 is thus a five tilted away.
  const bool five = coin >= 3;
  const Ramp& m = five ? c.gold : c.gray;
  const char* value = five ? "5" : "1";
  switch (coin % 3) {
    case 0:  // face up
      ellipse(x + 8.5, y + 7.5, 8.4, 7.4, m.at(3));
      ball(x + 8.5, y + 7.5, 7.4, 6.4, m, 0.35);
      ellipse(x + 8.5, y + 7.5, 5.2, 4.4, m.at(m.size() / 2 + 2));
      small_text(x + 6, y + 4, value, m.at(4));
      break;
    case 1:  // tilted away: the edge shows below the face
      // The same ellipse twice, two rows apart: what the upper one leaves uncovered of the darker
      // lower one is the coin's edge.
      ellipse(x + 8.5, y + 8.5, 8.4, 5.4, m.at(2));
      ellipse(x + 8.5, y + 6.5, 8.4, 5.4, m.at(4));
      ball(x + 8.5, y + 6.5, 7.4, 4.4, m, 0.4);
      small_text(x + 6, y + 3, value, m.at(5));
      break;
    default:  // turned sideways
      // Here the darker ellipse is shifted 1.5 pixels sideways, so the edge shows on the right.
      ellipse(x + 9.5, y + 7.5, 5.0, 7.4, m.at(2));
      ellipse(x + 8.0, y + 7.5, 5.0, 7.4, m.at(4));
      ball(x + 8.0, y + 7.5, 4.2, 6.6, m, 0.35);
      vline(x + 8, y + 4, y + 10, m.at(5));
      break;
  }
}

void draw_tray_alcove(int x, int y) {
  const Colours& c = colours();
  const int x2 = x + 114, y2 = y + 44;
  box(x, y, x2, y2, c.shadow);
  // Chrome rim along the back, then the dark bowl, lighter towards the front.
  hline(x, x2, y, c.gray.at(8));
  hline(x, x2, y + 1, c.gray.at(14));
  hline(x, x2, y + 2, c.gray.at(10));
  hline(x, x2, y + 3, c.gray.at(5));
  for (int j = 4; j <= 44; ++j) {
    // Integer steps from level 1 at the back (j = 4) to 6 at the front (j = 44), one level every 8
    // rows.
    int level = 1 + (j - 4) * 5 / 40;
    hline(x, x2, y + j, c.gray.at(level));
    // Slanting side walls.
    int w = 2 + (j - 4) * 7 / 40;
    // The walls widen from 2 pixels at the back to 9 at the front. The left one is lighter and
    // would pass the ramp's end: at j = 44, i = 8 it reaches 7 + 8 + 4 = 19, held at 15, where the
    // right one has 4 + 4 + 3 = 11.
    for (int i = 0; i < w; ++i) {
      put(x + i, y + j, c.gray.at(std::min(15, 7 + i + j / 10)));
      put(x2 - i, y + j, c.gray.at(std::min(15, 4 + i / 2 + j / 12)));
    }
  }
  // A soft reflection across the floor.
  for (int i = 12; i < 103; ++i) put(x + i, y + 36, c.gray.at(6));
  // The floor is at level 5 in these two rows, so the reflection is one level lighter, then two,
  // and the second row is 8 pixels shorter at each end.
  for (int i = 20; i < 95; ++i) put(x + i, y + 37, c.gray.at(7));
}

}  // namespace art
