// Drawing helpers and the colour scheme of the machine's pictures.
//
// Everything draws straight into the frame buffer of the current machine (320 x 200, one byte a
// pixel); every helper clips to the visible screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace art {

// ---- colours ---------------------------------------------------------------------------------
// Entries with a fixed meaning in the machine's pictures.
constexpr int BLACK = 0;
constexpr int WHITE = 15;
constexpr int LAMP_LIT[5] = {32, 11, 97, 12, 67};  // lit colour of each line's lamp boxes
constexpr int FRAME_LIT = 22;                      // lamp box outline, line bet
constexpr int FRAME_UNLIT = 27;                    // lamp box outline, line not bet
constexpr int WIN_LAMP = 240;                      // 240..244: unlit lamp boxes of line 0..4
constexpr int PANEL_LAMP = 248;                    // 248..252: line button lamps
constexpr int BET_LAMP = 253;                      // the spin button's lamp
constexpr int REEL = 255;                          // reel background, see-through in symbols
constexpr int FLOW_FIRST = 223;                    // intro picture: 223..254 flow
constexpr int FLOW_LAST = 254;

// A run of palette entries from dark to light.
struct Ramp {
  std::vector<uint8_t> idx;
  int size() const { return static_cast<int>(idx.size()); }
  // Entry for a level 0..size-1 (clamped).
  int at(int level) const;
  // Entry for a brightness 0.0..1.0 (clamped).
  int shade(double t) const;
};

struct Colours {
  Ramp gray, red, gold, blue, cyan, green, purple, orange, yellow, cherry, brown, skin, reel, led, melon;
  int ledBg, ledOff, ledOn, ledHot;
  int panel;       // flat colour of the coin panel around the slots and the quit button
  int panelDark, panelLight;
  int outline;     // dark outline of the symbols
  int shadow;
};
// The machine's colours (built on first use).
const Colours& colours();
// The machine's palette: 768 bytes, 6-bit components. Shared by pictures A, B, C, D and F.
const uint8_t* machine_palette();
// The intro picture's palette: the machine's colours with 223..254 the colour flow.
const uint8_t* intro_palette();
// Writes a palette to the DAC.
void set_palette(const uint8_t* pal);

// ---- drawing ---------------------------------------------------------------------------------
uint8_t* screen();
void put(int x, int y, int c);
int get(int x, int y);
void box(int x1, int y1, int x2, int y2, int c);  // filled, corners inclusive
void hline(int x1, int x2, int y, int c);
void vline(int x, int y1, int y2, int c);
void clear(int c);
// Raised (or sunken) bevel of `width` rings inside the rectangle.
void bevel(int x1, int y1, int x2, int y2, int light, int dark, int width = 1);
// Each row filled with a ramp level running from `from` to `to` (levels of the ramp).
void vgradient(int x1, int y1, int x2, int y2, const Ramp& r, int from, int to);
// Ellipse of radii rx, ry centred on (cx, cy), pixel centres inside it filled.
void ellipse(double cx, double cy, double rx, double ry, int c);
// The same, shaded like a ball lit from the top left: brightness from the ramp.
void ball(double cx, double cy, double rx, double ry, const Ramp& r, double lo = 0.15, double hi = 1.0);
struct Pt {
  template <class A, class B>
  Pt(A px, B py) : x(static_cast<double>(px)), y(static_cast<double>(py)) {}
  double x, y;
};
// Polygon with pixel centres inside (even-odd rule) filled.
void polygon(const std::vector<Pt>& pts, int c);
// The same, each pixel's colour chosen by `colour(x, y)`.
void polygon_fn(const std::vector<Pt>& pts, const std::function<int(int, int)>& colour);
// Line of the given width (round ends).
void thick_line(double x1, double y1, double x2, double y2, double width, int c);
// Every pixel of colour `bg` inside the rectangle that touches (4 ways) a pixel that is neither
// `bg` nor `c` turns into `c`: a one-pixel outline around shapes drawn on a plain background.
void outline(int x1, int y1, int x2, int y2, int bg, int c);
// Replaces colour `from` by `to` inside the rectangle.
void recolour(int x1, int y1, int x2, int y2, int from, int to);

// Text in the 5 x 7 letters of the BIOS font, 6 pixels a character. Texts are UTF-8 and are
// drawn in code page 437 letters.
void small_text(int x, int y, const std::string& text, int c);
int small_width(const std::string& text);
void small_text_centered(int cx, int y, const std::string& text, int c);
// The same letters scaled up, each font pixel sx x sy screen pixels; `advance` pixels a letter.
void big_text(int x, int y, const std::string& text, int sx, int sy, int advance, int c);
// Text through the game library's draw_text (8 x 8 font, 9 pixels a character).
void text(int x, int y, const std::string& text, int c);
void text_shadow(int x, int y, const std::string& text, int c, int shadow);
int text_width(const std::string& text);
// UTF-8 Finnish text to code page 437 (ä ö å Ä Ö Å).
std::string cp437(const std::string& utf8);

// ---- the machine's parts, each drawn with its top-left corner at (x, y) -----------------------
void draw_symbol(int symbol, int x, int y);           // 24 x 20, background REEL
void draw_digit(int digit, int x, int y);             // 10 x 14, 10 = blank
enum ButtonState { BUTTON_UP, BUTTON_DOWN, BUTTON_LIT };
void draw_button(int button, ButtonState state, int x, int y);  // 35 x 16: lines 0..4, spin 5, collect 6
void draw_quit(bool down, int x, int y);              // 21 x 17
void draw_coin_slot(int kind, int frame, int x, int y);  // kind 5: 16 x 26; kind 1: 16 x 24
void draw_coin(int coin, int x, int y);               // 17 x 15, background 0 (see-through)
void draw_tray_alcove(int x, int y);                  // the empty tray, 115 x 45

}  // namespace art
