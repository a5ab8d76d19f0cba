// The six full-screen pictures: the machine (A), the sprite sheet (B), the pay table (C), the
// lower cabinet with the coin tray (D), the intro (E) and the how-to-play page (F).
#include <cmath>
#include <numbers>

#include "gfx/draw.h"
#include "make_assets/art.h"
#include "make_assets/assets.h"
#include "make_assets/words.h"

namespace art {
namespace {

// Rows of the lamp boxes of each line (left box, right box), as the game draws them.
constexpr int LAMP_LEFT_ROW[5] = {116, 134, 98, 152, 80};
constexpr int LAMP_RIGHT_ROW[5] = {116, 134, 98, 80, 152};
constexpr int REEL_X[3] = {75, 128, 181};
constexpr int ROW_CENTRE[3] = {100, 120, 140};  // middle of the top, middle and bottom symbol rows
constexpr int COUNTER_Y[3] = {85, 116, 147};
constexpr int DIGIT_X[3] = {265, 278, 291};

std::vector<uint8_t> grab(int x, int y, int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) px[static_cast<size_t>(j * w + i)] = static_cast<uint8_t>(get(x + i, y + j));
  return px;
}

void blit_scaled(const std::vector<uint8_t>& px, int w, int h, int x, int y, int scale) {
  for (int j = 0; j < h * scale; ++j)
    for (int i = 0; i < w * scale; ++i) put(x + i, y + j, px[static_cast<size_t>((j / scale) * w + i / scale)]);
}

// Text in big letters with a dark outline and a vertical gold gradient.
void gold_title(int x, int y, const std::string& s, int scale, int advance) {
  const Colours& c = colours();
  const int marker = c.ledOn;  // a colour no title area uses
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) big_text(x + dx * 2, y + dy * 2, s, scale, scale, advance, c.outline);
  big_text(x + 3, y + 4, s, scale, scale, advance, c.outline);
  big_text(x, y, s, scale, scale, advance, marker);
  const int h = 7 * scale;
  for (int row = 0; row < h; ++row) {
    int level = 15 - (row * 10) / h;
    if (row % scale == 0) level = std::min(15, level + 2);  // a glint on each font row
    recolour(x - 2, y + row, x + advance * static_cast<int>(s.size()) + 2, y + row, marker, c.gold.at(level));
  }
}

// Left end of a line of big letters (2 x 2, 12 pixels a letter) centred on the screen.
int big_centred(const std::string& s) { return 160 - (6 * static_cast<int>(cp437(s).size()) - 1); }

// A light bulb of the marquee.
void bulb(int x, int y, bool warm) {
  const Colours& c = colours();
  ellipse(x + 0.5, y + 0.5, 2.6, 2.6, c.outline);
  ball(x + 0.5, y + 0.5, 2.0, 2.0, warm ? c.yellow : c.gray, 0.5);
}

// The background of the cabinet: red enamel, a little darker towards the bottom.
void cabinet(int y1, int y2) {
  const Colours& c = colours();
  for (int y = y1; y <= y2; ++y) hline(0, SCREEN_WIDTH - 1, y, c.red.at(7 - (y * 3) / SCREEN_HEIGHT));
}

void sunken(int x1, int y1, int x2, int y2, int face) {
  const Colours& c = colours();
  box(x1, y1, x2, y2, face);
  bevel(x1, y1, x2, y2, c.gray.at(3), c.gray.at(12), 1);
  bevel(x1 + 1, y1 + 1, x2 - 1, y2 - 1, c.gray.at(1), c.gray.at(9), 1);
}

// One reel as it looks behind the glass: white in the middle, curving away into the shade at
// the top, the bottom and the sides.
void reel_drum(int x) {
  const Colours& c = colours();
  for (int y = 82; y <= 158; ++y)
    for (int px = x - 4; px <= x + 27; ++px) {
      int dv = y < 89 ? 89 - y : y > 150 ? y - 150 : 0;
      int dh = px < x ? x - px : px > x + 23 ? px - (x + 23) : 0;
      int d = dv + dh;
      put(px, y, d == 0 ? REEL : c.reel.at(7 - d));
    }
}

// The machine's face: marquee, reel window, lamps, counters, coin panel and buttons.
void machine_front() {
  const Colours& c = colours();
  cabinet(0, SCREEN_HEIGHT - 1);

  // Marquee with the name in lights.
  box(2, 2, 213, 71, c.gold.at(5));
  bevel(2, 2, 213, 71, c.gold.at(14), c.gold.at(3), 2);
  for (int y = 5; y <= 68; ++y) hline(5, 210, y, c.blue.at(1 + (y - 5) * 4 / 64));
  for (int x = 9; x <= 206; x += 9) {
    bulb(x, 7, (x / 9) % 2 == 0);
    bulb(x, 66, (x / 9) % 2 == 1);
  }
  for (int y = 16; y <= 58; y += 9) {
    bulb(8, y, (y / 9) % 2 == 0);
    bulb(207, y, (y / 9) % 2 == 1);
  }
  gold_title(47, 22, "KARMU", 4, 25);
  small_text_centered(108, 55, words().subtitle, c.yellow.at(10));
  // The how-to-play plaque (the hot area of page F).
  box(137, 8, 171, 20, c.outline);
  box(138, 9, 170, 19, c.cyan.at(5));
  bevel(138, 9, 170, 19, c.cyan.at(7), c.cyan.at(2), 1);
  small_text_centered(154, 11, words().helpPlaque, WHITE);

  // Reel window: chrome frame, dark glass, the three reels.
  box(62, 76, 215, 164, c.gray.at(8));
  bevel(62, 76, 215, 164, c.gray.at(15), c.gray.at(3), 2);
  bevel(64, 78, 213, 162, c.gray.at(2), c.gray.at(12), 1);
  box(65, 79, 212, 161, c.blue.at(1));
  for (int r = 0; r < 3; ++r) reel_drum(REEL_X[r]);
  // The pay lines in the gaps, in their lamps' colours, so that they light up with a win.
  auto row_y = [](int line, int reel) {
    static const int off[5][3] = {{0, 0, 0}, {1, 1, 1}, {-1, -1, -1}, {1, 0, -1}, {-1, 0, 1}};
    return ROW_CENTRE[1 + off[line][reel]];
  };
  for (int k = 0; k < 5; ++k) {
    int colour = WIN_LAMP + k;
    double yl = LAMP_LEFT_ROW[k] + 4, yr = LAMP_RIGHT_ROW[k] + 4;
    thick_line(65, yl + (row_y(k, 0) - yl) * 0.2, REEL_X[0] - 5, row_y(k, 0), 2.0, colour);
    for (int r = 0; r < 2; ++r) thick_line(REEL_X[r] + 28, row_y(k, r), REEL_X[r + 1] - 5, row_y(k, r + 1), 2.0, colour);
    thick_line(REEL_X[2] + 28, row_y(k, 2), 212, row_y(k, 2) + (yr - row_y(k, 2)) * 0.2, 2.0, colour);
  }

  // Lamp plates beside the window: line numbers and the boxes, unlit.
  sunken(1, 73, 61, 166, c.gray.at(2));
  sunken(216, 73, 233, 166, c.gray.at(2));
  for (int k = 0; k < 5; ++k) {
    small_text(3, LAMP_LEFT_ROW[k] + 1, std::string(1, static_cast<char>('1' + k)), LAMP_LIT[k]);
    fill_box(11, static_cast<int16_t>(LAMP_LEFT_ROW[k]), 59, static_cast<int16_t>(LAMP_LEFT_ROW[k] + 8),
             static_cast<int16_t>(WIN_LAMP + k));
    fill_box(220, static_cast<int16_t>(LAMP_RIGHT_ROW[k]), 229, static_cast<int16_t>(LAMP_RIGHT_ROW[k] + 8),
             static_cast<int16_t>(WIN_LAMP + k));
    draw_frame(10, static_cast<int16_t>(LAMP_LEFT_ROW[k] - 1), 60, static_cast<int16_t>(LAMP_LEFT_ROW[k] + 9), FRAME_UNLIT,
               FRAME_UNLIT, 1);
    draw_frame(219, static_cast<int16_t>(LAMP_RIGHT_ROW[k] - 1), 230, static_cast<int16_t>(LAMP_RIGHT_ROW[k] + 9),
               FRAME_UNLIT, FRAME_UNLIT, 1);
  }

  // Counters.
  sunken(234, 72, 318, 166, c.gray.at(2));
  for (int n = 0; n < 3; ++n) {
    int y = COUNTER_Y[n];
    small_text_centered(283, y - 10, words().counters[n], c.yellow.at(10));
    box(262, y - 2, 303, y + 15, c.gray.at(11));
    bevel(262, y - 2, 303, y + 15, c.gray.at(4), c.gray.at(14), 1);
    box(263, y - 1, 302, y + 14, c.ledBg);
    for (int d = 0; d < 3; ++d) draw_digit(d == 2 ? 0 : 10, DIGIT_X[d], y);
  }
  for (int y = 80; y <= 158; y += 26) ball(247.5, y + 0.5, 2.0, 2.0, c.yellow, 0.3);

  // Coin panel: slots, quit button, collect button, pay table plaque.
  box(216, 0, 319, 70, c.panel);
  bevel(216, 0, 319, 70, c.gray.at(12), c.gray.at(2), 2);
  small_text_centered(256, 5, words().quit, c.gray.at(14));
  draw_coin_slot(5, 3, 222, 12);
  draw_coin_slot(1, 3, 264, 13);
  draw_quit(false, 246, 15);
  small_text_centered(230, 41, "5 mk", c.yellow.at(11));
  small_text_centered(272, 41, "1 mk", WHITE);
  draw_button(6, BUTTON_UP, 230, 53);
  // Page C: a little pay card with a seven on it.
  box(287, 51, 303, 69, c.outline);
  box(288, 52, 302, 68, c.yellow.at(9));
  bevel(288, 52, 302, 68, c.yellow.at(11), c.gold.at(4), 1);
  box(290, 54, 300, 62, REEL);
  small_text(293, 55, "7", c.cherry.at(8));
  hline(290, 300, 64, c.gold.at(5));
  hline(290, 300, 66, c.gold.at(5));

  // Button deck.
  for (int y = 167; y <= 199; ++y) hline(0, 319, y, c.gray.at(y < 170 ? 12 - (y - 167) * 2 : 5 - (y - 170) / 8));
  hline(0, 319, 199, c.gray.at(1));
  for (int k = 0; k < 5; ++k) draw_button(k, BUTTON_UP, 14 + 43 * k, 174);
  draw_button(5, BUTTON_UP, 268, 176);
  small_text_centered(244, 178, "1 mk", c.gray.at(13));
  small_text_centered(244, 186, words().perLine, c.gray.at(11));
}

void picture_a() { machine_front(); }

// The sprite sheet: every sprite of the game at its place on the sheet.
void picture_b() {
  const Colours& c = colours();
  clear(c.gray.at(1));
  for (int i = 0; i < 10; ++i) draw_symbol(i, 4 + 30 * i, 0);
  for (int i = 0; i < 11; ++i) draw_digit(i, 10 * i, 20);
  for (int i = 0; i < 7; ++i) {
    draw_button(i, BUTTON_UP, 1 + 36 * i, 35);
    draw_button(i, BUTTON_DOWN, 1 + 36 * i, 52);
    draw_button(i, BUTTON_LIT, 1 + 36 * i, 86);
  }
  draw_quit(false, 254, 35);
  draw_quit(true, 277, 35);
  for (int i = 0; i < 4; ++i) {
    draw_coin_slot(5, i, 3 + 22 * i, 105);
    draw_coin_slot(1, i, 3 + 22 * i, 137);
  }
  for (int i = 0; i < 6; ++i) draw_coin(i, 90 + 18 * i, 148);
  draw_tray_alcove(202, 104);
}

// The pay table: every winning combination with its pay.
void picture_c() {
  const Colours& c = colours();
  for (int y = 0; y < SCREEN_HEIGHT; ++y) hline(0, 319, y, c.blue.at(1 + y * 3 / SCREEN_HEIGHT));
  small_text(15, 2, words().payTitle, c.yellow.at(11));
  small_text(92, 2, words().payBet, WHITE);
  small_text(305 - small_width(words().payAny), 2, words().payAny, c.gray.at(12));
  static const int16_t table[18][4] = {{3, 3, 3, 20}, {8, 8, 8, 20}, {8, 8, 9, 20}, {4, 4, 4, 15}, {4, 4, 9, 15},
                                       {6, 6, 6, 10}, {5, 5, 5, 10}, {2, 2, 2, 10}, {6, 6, 9, 10}, {5, 5, 9, 10},
                                       {2, 2, 9, 10}, {7, 7, 7, 8},  {7, 7, 9, 8},  {0, 0, 0, 8},  {0, 0, 1, 8},
                                       {0, 0, 99, 4}, {99, 99, 1, 4}, {0, 99, 99, 2}};
  for (int row = 0; row < 18; ++row) {
    int x0 = row < 9 ? 14 : 170;
    int y0 = 11 + 21 * (row % 9);
    box(x0 - 2, y0 - 1, x0 + 77, y0 + 20, c.outline);
    for (int r = 0; r < 3; ++r) {
      int sx = x0 + 26 * r;
      int sym = table[row][r];
      if (sym == 99) {
        box(sx, y0, sx + 23, y0 + 19, c.gray.at(9));
        bevel(sx, y0, sx + 23, y0 + 19, c.gray.at(12), c.gray.at(6), 1);
        text(sx + 8, y0 + 6, "?", c.gray.at(3));
      } else {
        draw_symbol(sym, sx, y0);
      }
    }
    std::string pay = std::to_string(table[row][3]);
    int px = x0 + 114 - 12 * static_cast<int>(pay.size());
    int colour = table[row][3] >= 15 ? c.yellow.at(11) : WHITE;
    big_text(px + 1, y0 + 4, pay, 2, 2, 12, c.shadow);
    big_text(px, y0 + 3, pay, 2, 2, 12, colour);
    small_text(x0 + 118, y0 + 10, "mk", colour);
  }
}

// The lower part of the cabinet with the coin tray (rows 93..199 are the game's); above it the
// machine's lower front as the payout shows it.
void picture_d() {
  const Colours& c = colours();
  machine_front();
  std::vector<uint8_t> front = grab(0, 106, SCREEN_WIDTH, 93);
  clear(BLACK);
  for (int y = 0; y < 93; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) put(x, y, front[static_cast<size_t>(y * SCREEN_WIDTH + x)]);
  cabinet(93, 199);
  for (int y = 93; y <= 96; ++y) hline(0, 319, y, c.gray.at(14 - (y - 93) * 3));
  // Speaker grille and the badge.
  sunken(8, 104, 136, 188, c.gray.at(2));
  for (int y = 110; y <= 180; y += 6)
    for (int x = 14 + ((y / 6) % 2) * 3; x <= 130; x += 6) {
      put(x, y, c.shadow);
      put(x + 1, y, c.shadow);
      put(x, y + 1, c.shadow);
      put(x + 1, y + 1, c.gray.at(4));
    }
  box(40, 136, 104, 156, c.outline);
  box(41, 137, 103, 155, c.gold.at(6));
  bevel(41, 137, 103, 155, c.gold.at(14), c.gold.at(3), 1);
  big_text(44, 140, "KARMU", 2, 2, 12, c.outline);
  big_text(43, 139, "KARMU", 2, 2, 12, c.gold.at(15));
  // Recess with the coin chute and the tray.
  sunken(146, 100, 280, 190, c.shadow);
  small_text_centered(182, 110, words().tray, c.yellow.at(9));
  box(205, 103, 265, 134, c.gray.at(9));
  bevel(205, 103, 265, 134, c.gray.at(14), c.gray.at(4), 2);
  box(209, 107, 261, 134, c.outline);
  for (int y = 107; y <= 134; ++y) hline(210, 260, y, y < 112 ? c.gray.at(3) : c.shadow);
  draw_tray_alcove(156, 135);
  // The tray's front lip hides the lowest coins.
  for (int y = 180; y <= 187; ++y) hline(150, 276, y, c.gray.at(y < 182 ? 15 : 13 - (y - 182) * 2));
  hline(150, 276, 188, c.gray.at(1));
  // Feet.
  box(0, 192, 319, 199, c.red.at(2));
  hline(0, 319, 192, c.red.at(5));
  for (int x : {20, 292}) {
    box(x, 193, x + 16, 199, c.gray.at(4));
    hline(x, x + 16, 193, c.gray.at(10));
  }
}

// The intro: rays in the colour-flow entries behind the name and a row of symbols.
void picture_e() {
  const Colours& c = colours();
  // The symbols first, to be copied larger later.
  const int shown[5] = {3, 0, 8, 4, 9};
  std::vector<std::vector<uint8_t>> sym;
  for (int s : shown) {
    draw_symbol(s, 0, 0);
    sym.push_back(grab(0, 0, 24, 20));
  }
  const double cx = 160, cy = 70;
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      double rho = std::sqrt(dx * dx + dy * dy);
      double theta = std::atan2(dy, dx) + std::numbers::pi;
      int ray = static_cast<int>(theta * 24 / (2 * std::numbers::pi) + rho / 60.0) % 2;
      if (ray == 0) {
        put(x, y, FLOW_LAST - static_cast<int>(rho / 5) % (FLOW_LAST - FLOW_FIRST + 1));
      } else {
        put(x, y, c.blue.at(1));
      }
    }
  ellipse(cx, cy + 8, 128, 50, c.shadow);
  ellipse(cx, cy + 8, 125, 47, c.blue.at(1));
  gold_title(76, 44, "KARMU", 6, 36);
  const std::string& sub = words().subtitle;
  big_text(big_centred(sub) + 1, 99, sub, 2, 2, 12, c.outline);
  big_text(big_centred(sub), 98, sub, 2, 2, 12, WHITE);
  for (int i = 0; i < 5; ++i) {
    int x = 22 + 58 * i, y = 130;
    box(x - 3, y - 3, x + 50, y + 42, c.outline);
    box(x - 2, y - 2, x + 49, y + 41, c.gold.at(10));
    bevel(x - 2, y - 2, x + 49, y + 41, c.gold.at(15), c.gold.at(4), 1);
    blit_scaled(sym[static_cast<size_t>(i)], 24, 20, x, y, 2);
  }
  const std::string& hint = words().skipIntro;
  box(0, 186, 319, 199, c.shadow);
  small_text_centered(160, 189, hint, c.gray.at(12));
}

// How to play, in Finnish, with a little reel window showing the five pay lines.
void picture_f() {
  const Colours& c = colours();
  for (int y = 0; y < SCREEN_HEIGHT; ++y) hline(0, 319, y, c.blue.at(1 + y * 3 / SCREEN_HEIGHT));
  bevel(0, 0, 319, 199, c.gold.at(12), c.gold.at(4), 2);
  const std::string& title = words().howToTitle;
  big_text(big_centred(title) + 1, 6, title, 2, 2, 12, c.outline);
  big_text(big_centred(title), 5, title, 2, 2, 12, c.yellow.at(11));
  int y = 30;
  for (const std::string& l : words().howTo) {
    small_text(11, y + 1, l, c.shadow);
    small_text(10, y, l, WHITE);
    y += 10;
  }
  small_text(10, y + 6, words().howToQuit, c.yellow.at(11));
  // The pay lines.
  const int gx = 236, gy = 48, cw = 22, ch = 18;
  small_text_centered(gx + 36, gy - 12, words().linesTitle, c.yellow.at(11));
  box(gx - 3, gy - 3, gx + 3 * cw + 2, gy + 3 * ch + 2, c.gray.at(9));
  bevel(gx - 3, gy - 3, gx + 3 * cw + 2, gy + 3 * ch + 2, c.gray.at(14), c.gray.at(4), 2);
  for (int r = 0; r < 3; ++r) {
    box(gx + r * cw, gy, gx + r * cw + cw - 3, gy + 3 * ch - 1, REEL);
    for (int k = 1; k < 3; ++k) hline(gx + r * cw, gx + r * cw + cw - 3, gy + k * ch, c.reel.at(5));
  }
  static const int off[5][3] = {{0, 0, 0}, {1, 1, 1}, {-1, -1, -1}, {1, 0, -1}, {-1, 0, 1}};
  for (int k = 0; k < 5; ++k) {
    for (int r = 0; r < 2; ++r)
      thick_line(gx + r * cw + cw / 2.0 - 1, gy + (1 + off[k][r]) * ch + ch / 2.0 + (k > 2 ? (k == 3 ? -1 : 1) : 0),
                 gx + (r + 1) * cw + cw / 2.0 - 1,
                 gy + (1 + off[k][r + 1]) * ch + ch / 2.0 + (k > 2 ? (k == 3 ? -1 : 1) : 0), 2.0, LAMP_LIT[k]);
    // Straight lines are numbered on the left, the slanting ones on the right.
    bool left = k < 3;
    int ly = gy + (1 + off[k][left ? 0 : 2]) * ch + ch / 2 - 3;
    small_text(left ? gx - 11 : gx + 3 * cw + 6, ly, std::string(1, static_cast<char>('1' + k)), LAMP_LIT[k]);
  }
  for (int n = 0; n < 3; ++n) small_text_centered(gx + 33, gy + 3 * ch + 10 + 9 * n, words().linesNote[n], c.gray.at(13));
  small_text_centered(160, 186, words().back, c.yellow.at(11));
}

}  // namespace

void draw_picture(char letter, const Words& w) {
  use_words(w);
  set_mode_13h();
  switch (letter) {
    case 'A': picture_a(); break;
    case 'B': picture_b(); break;
    case 'C': picture_c(); break;
    case 'D': picture_d(); break;
    case 'E': picture_e(); break;
    default: picture_f(); break;
  }
  set_palette(letter == 'E' ? intro_palette() : machine_palette());
}

}  // namespace art
