// The colour scheme: ramps of palette entries for the artwork, around the entries whose meaning
// the game fixes (lamps, lamp box outlines, the reel colour, black and white).
#include <algorithm>
#include <array>
#include <cmath>

#include "gfx/palette.h"
#include "make_assets/art.h"

namespace art {
namespace {

struct Rgb {
  int r, g, b;
};

struct Builder {
  std::array<uint8_t, 768> pal{};
  std::array<bool, 256> taken{};
  int next = 1;

  void set(int i, Rgb c) {
    pal[3 * i] = static_cast<uint8_t>(std::clamp(c.r, 0, 63));
    pal[3 * i + 1] = static_cast<uint8_t>(std::clamp(c.g, 0, 63));
    pal[3 * i + 2] = static_cast<uint8_t>(std::clamp(c.b, 0, 63));
    taken[i] = true;
  }
  // Next free entry below the intro's flow range.
  int take(Rgb c) {
    while (next < FLOW_FIRST && taken[next]) ++next;
    int i = next;
    set(i, c);
    return i;
  }
  // `n` entries through the colour stops, evenly spread.
  Ramp ramp(int n, std::initializer_list<Rgb> stops) {
    std::vector<Rgb> s(stops);
    Ramp r;
    for (int k = 0; k < n; ++k) {
      double t = n == 1 ? 0.0 : static_cast<double>(k) / (n - 1) * (s.size() - 1);
      size_t a = std::min(static_cast<size_t>(t), s.size() - 2);
      double f = t - static_cast<double>(a);
      Rgb c{static_cast<int>(std::lround(s[a].r + (s[a + 1].r - s[a].r) * f)),
            static_cast<int>(std::lround(s[a].g + (s[a + 1].g - s[a].g) * f)),
            static_cast<int>(std::lround(s[a].b + (s[a + 1].b - s[a].b) * f))};
      r.idx.push_back(static_cast<uint8_t>(take(c)));
    }
    return r;
  }
};

struct Scheme {
  Colours c;
  std::array<uint8_t, 768> machine{};
  std::array<uint8_t, 768> intro{};
};

// One step of the intro's colour flow on the red of its last entry, as the game runs it: the
// drift of 3 turns back at 0 and 42. Red after n steps from 0, for n = 0..29 (it repeats).
int flow_red(int n) {
  int r = 0, d = 3;
  for (int k = 0; k < n; ++k) {
    int v = r + d;
    if (v > 42 || v < 0) {
      d = -d;
    } else {
      r = v;
    }
  }
  return r;
}

Scheme build() {
  Scheme s;
  Builder b;
  // Fixed entries.
  b.set(BLACK, {0, 0, 0});
  b.set(WHITE, {63, 63, 63});
  const Rgb lit[5] = {{22, 38, 63}, {16, 63, 63}, {26, 63, 26}, {63, 26, 24}, {63, 48, 8}};
  const Rgb unlit[5] = {{4, 8, 26}, {2, 20, 22}, {4, 22, 6}, {26, 5, 4}, {26, 18, 0}};
  const Rgb button[5] = {{10, 20, 46}, {6, 40, 42}, {10, 40, 12}, {46, 12, 10}, {46, 32, 4}};
  for (int k = 0; k < 5; ++k) {
    b.set(LAMP_LIT[k], lit[k]);
    b.set(WIN_LAMP + k, unlit[k]);
    b.set(PANEL_LAMP + k, button[k]);
  }
  b.set(BET_LAMP, {44, 38, 6});
  b.set(FRAME_LIT, {63, 60, 42});
  b.set(FRAME_UNLIT, {14, 14, 18});
  b.set(REEL, {63, 63, 58});
  for (int i = FLOW_FIRST; i < 256; ++i) b.taken[i] = true;

  Colours& c = s.c;
  c.gray = b.ramp(16, {{3, 3, 4}, {30, 30, 33}, {62, 62, 63}});
  c.red = b.ramp(16, {{8, 0, 0}, {30, 2, 2}, {50, 8, 6}, {63, 36, 30}});
  c.gold = b.ramp(16, {{12, 6, 0}, {36, 24, 2}, {56, 46, 10}, {63, 62, 40}});
  c.blue = b.ramp(12, {{0, 0, 5}, {6, 10, 30}, {30, 40, 63}});
  c.cyan = b.ramp(8, {{0, 6, 8}, {8, 40, 44}, {40, 63, 63}});
  c.green = b.ramp(12, {{0, 7, 0}, {8, 34, 4}, {40, 63, 28}});
  c.purple = b.ramp(12, {{6, 0, 10}, {30, 6, 40}, {56, 40, 63}});
  c.orange = b.ramp(12, {{18, 5, 0}, {58, 28, 0}, {63, 54, 32}});
  c.yellow = b.ramp(12, {{22, 18, 0}, {58, 54, 4}, {63, 63, 46}});
  c.cherry = b.ramp(12, {{14, 0, 2}, {50, 2, 8}, {63, 42, 44}});
  c.brown = b.ramp(8, {{8, 4, 1}, {36, 22, 10}});
  c.skin = b.ramp(8, {{30, 16, 10}, {63, 50, 40}});
  c.reel = b.ramp(8, {{18, 18, 17}, {58, 58, 54}});
  c.melon = b.ramp(6, {{40, 6, 10}, {63, 30, 34}});
  c.led = b.ramp(4, {{3, 1, 1}, {14, 2, 2}});
  c.ledBg = c.led.at(0);
  c.ledOff = c.led.at(3);
  c.ledOn = b.take({63, 10, 4});
  c.ledHot = b.take({63, 46, 34});
  c.panel = c.gray.at(6);
  c.panelDark = c.gray.at(3);
  c.panelLight = c.gray.at(11);
  c.outline = b.take({6, 4, 8});
  c.shadow = b.take({2, 1, 2});

  s.machine = b.pal;
  // The intro: the same colours, 223..254 a wave of red over a deep blue that the flow continues
  // seamlessly (entry 254 - j holds what entry 254 had j steps before).
  s.intro = b.pal;
  for (int j = 0; j <= FLOW_LAST - FLOW_FIRST; ++j) {
    int i = FLOW_LAST - j;
    int red = flow_red((30 - j % 30) % 30);
    s.intro[3 * i] = static_cast<uint8_t>(red);
    s.intro[3 * i + 1] = 12;
    s.intro[3 * i + 2] = 42;
  }
  s.intro[3 * 255] = 63;
  s.intro[3 * 255 + 1] = 63;
  s.intro[3 * 255 + 2] = 58;
  return s;
}

const Scheme& scheme() {
  static const Scheme s = build();
  return s;
}

}  // namespace

int Ramp::at(int level) const {
  if (idx.empty()) return 0;
  return idx[static_cast<size_t>(std::clamp(level, 0, size() - 1))];
}

int Ramp::shade(double t) const {
  return at(static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (size() - 1))));
}

const Colours& colours() { return scheme().c; }
const uint8_t* machine_palette() { return scheme().machine.data(); }
const uint8_t* intro_palette() { return scheme().intro.data(); }

void set_palette(const uint8_t* pal) {
  for (int i = 0; i < 256; ++i) set_dac_color(pal[3 * i], pal[3 * i + 1], pal[3 * i + 2], static_cast<int16_t>(i));
}

}  // namespace art
