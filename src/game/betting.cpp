// Bets, coins and counters: the line buttons with their lamp boxes, the coin-slot animation and
// the three-digit counters on the machine's front.
#include "game/betting.h"

#include "game/machine.h"
#include "game/sprites.h"
#include "gfx/draw.h"
#include "gfx/palette.h"
#include "gfx/sprite.h"
#include "input/mouse.h"
#include "platform/pc.h"
#include "sound/effects.h"

namespace {

// The two lamp boxes at the ends of each pay line: first row of the left and the right box, and
// the colour of both while the line is bet.
struct LampBoxes {
  int16_t leftTop;
  int16_t rightTop;
  int16_t litColour;
};
const LampBoxes LAMP_BOXES[LINE_COUNT] = {
    {116, 116, 32}, {134, 134, 11}, {98, 98, 97}, {152, 80, 12}, {80, 152, 67},
};
constexpr int16_t LIT_FRAME_COLOUR = 22;
constexpr int16_t UNLIT_FRAME_COLOUR = 27;

constexpr int16_t LINE_BUTTON_X = 14;
constexpr int16_t LINE_BUTTON_STEP = 43;
constexpr int16_t LINE_BUTTON_Y = 174;

constexpr int16_t COUNTER_TOP = 85;
constexpr int16_t COUNTER_ROW_STEP = 31;
constexpr int16_t DIGIT_X[3] = {265, 278, 291};
constexpr int16_t BLANK_DIGIT = 10;

constexpr uint16_t BET_TONE_HZ = 300;

void draw_opaque(int16_t x, int16_t y, const Sprite* s) {
  if (s != nullptr) draw_sprite(x, y, -1, s, 200);
}

void draw_line_button(int16_t line, bool lit) {
  if (line < 0 || line >= LINE_COUNT) return;
  Sprite* const* images = lit ? buttonLitSprites : buttonUpSprites;
  draw_opaque(static_cast<int16_t>(LINE_BUTTON_X + LINE_BUTTON_STEP * line), LINE_BUTTON_Y, images[line]);
  const LampBoxes& b = LAMP_BOXES[line];
  const int16_t fill = lit ? b.litColour : static_cast<int16_t>(WIN_LAMP_FIRST + line);
  const int16_t frame = lit ? LIT_FRAME_COLOUR : UNLIT_FRAME_COLOUR;
  const int16_t yL = b.leftTop;
  const int16_t yR = b.rightTop;
  fill_box(11, yL, 59, static_cast<int16_t>(yL + 8), fill);
  fill_box(220, yR, 229, static_cast<int16_t>(yR + 8), fill);
  draw_frame(10, static_cast<int16_t>(yL - 1), 60, static_cast<int16_t>(yL + 9), frame, frame, 1);
  draw_frame(219, static_cast<int16_t>(yR - 1), 230, static_cast<int16_t>(yR + 9), frame, frame, 1);
}

}  // namespace

void light_line_button(int16_t line) { draw_line_button(line, true); }

void unlight_line_button(int16_t line) { draw_line_button(line, false); }

void toggle_line_bet() {
  MachineState& s = machineState;
  const int16_t k = s.pressedButton;
  // Only a line button's code names a line.
  if (k < 0 || k >= LINE_COUNT) return;
  pc::sound(BET_TONE_HZ);
  mouse_hide();
  if (s.lineBets[k] < 0) {
    if (s.credits > 0) {
      s.lineBets[k] = 1;
      light_line_button(k);
      --s.credits;
      s.betSource = 0;
      draw_counter(s.credits, 0);
    } else if (s.winnings > 0) {
      s.lineBets[k] = 1;
      light_line_button(k);
      --s.winnings;
      s.betSource = 1;
      draw_counter(s.winnings, 1);
    }
  } else {
    s.lineBets[k] = -1;
    unlight_line_button(k);
    // The refund goes where the latest bet of any line came from.
    if (s.betSource == 0) {
      ++s.credits;
      draw_counter(s.credits, 0);
    } else {
      ++s.winnings;
      draw_counter(s.winnings, 1);
    }
  }
  mouse_show();
  pc::nosound();
}

void animate_coin_slot(uint8_t kind) {
  Sprite* const* frames = kind == 0 ? coin5SlotFrames : coin1SlotFrames;
  const int16_t x = kind == 0 ? 222 : 264;
  const int16_t y = kind == 0 ? 12 : 13;
  mouse_hide();
  for (int f = 1; f <= 3; ++f) {
    draw_opaque(x, y, frames[f]);
    wait_ticks(3);
    blink_lamps(machineState.lampCount);
  }
  mouse_show();
}

void draw_counter(int16_t value, int16_t row) {
  // Three digits show 0..999: a larger value shows 999 (the true value is kept by the caller),
  // and nothing below 0 can be shown.
  if (value > COUNTER_MAX) value = COUNTER_MAX;
  if (value < 0) value = 0;
  const int16_t y = static_cast<int16_t>(COUNTER_TOP + COUNTER_ROW_STEP * row);
  int16_t digits[3] = {static_cast<int16_t>(value / 100), static_cast<int16_t>(value / 10 % 10),
                       static_cast<int16_t>(value % 10)};
  if (value < 100) digits[0] = BLANK_DIGIT;
  if (value < 10) digits[1] = BLANK_DIGIT;
  for (int i = 0; i < 3; ++i) draw_opaque(DIGIT_X[i], y, digitSprites[digits[i]]);
}
