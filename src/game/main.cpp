// The program's entry: command line, start-up, the main loop and the exit sequence.
#include "game/main.h"

#include <cstdint>
#include <cstring>

#include "game/betting.h"
#include "game/machine.h"
#include "game/pages.h"
#include "game/payout.h"
#include "game/spin.h"
#include "game/sprites.h"
#include "game/startup.h"
#include "game/statistics.h"
#include "gfx/draw.h"
#include "gfx/palette.h"
#include "input/mouse.h"
#include "input/panel.h"
#include "platform/pc.h"
#include "sound/effects.h"
#include "sound/music.h"

namespace {

// Help text, code page 437 (0x84 is a-umlaut). Kept as separate pieces so that no hex escape
// runs into the letter after it.
const char* const HELP_LINES[5] = {
    "\nKarmu versio 1.0  (C) 1997 Karmu-pelit\n",
    "Parametrit:  /? --> T\x84m\x84 opasteruutu\n",
    "             /G --> Ei aloituslogoa eik\x84 musiikkia\n",
    "             /M --> Ei musiikkia alkukuvan aikana\n",
    "                    (Valitse t\x84m\x84 jos musiikki toistuu eritt\x84in huonosti)\n\n",
};
const char* const CLOSING_LINE = "Karmu versio 1.0  (C) 1997 Karmu-pelit\n";

// Whole-string comparison ignoring the case of ASCII letters.
bool same_switch(const char* arg, const char* sw) {
  for (; *arg != '\0' && *sw != '\0'; ++arg, ++sw) {
    char a = *arg;
    char b = *sw;
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return *arg == '\0' && *sw == '\0';
}

void print_help() {
  for (const char* line : HELP_LINES) pc::printf("%s", line);
}

bool any_line_bet() {
  for (int8_t bet : machineState.lineBets) {
    if (bet > 0) return true;
  }
  return false;
}

// Puts one DAC entry back to the colour the machine's picture gave it.
void restore_dac_entry(int16_t index) {
  const uint8_t* rgb = &basePalette.rgb[index * 3];
  set_dac_color(rgb[0], rgb[1], rgb[2], index);
}

int16_t short_beep_ms() { return static_cast<int16_t>(machineState.speedDelay / 2 + 10); }

// A coin into one of the slots. The counters show three digits, so a coin that would take the
// credits past 999 is refused: the slot still takes it in, a warning tone sounds, and nothing is
// counted.
void insert_coin(uint8_t slot, int16_t value, int rattleSpread, int rattleBase) {
  MachineState& s = machineState;
  animate_coin_slot(slot);
  if (s.credits + value > COUNTER_MAX) {
    pc::sound(1000);
    wait_ticks(5);
    pc::nosound();
    return;
  }
  rattle(static_cast<int16_t>(pc::rand() % rattleSpread + rattleBase));
  s.moneyIn += value;
  s.credits = static_cast<int16_t>(s.credits + value);
  mouse_hide();
  draw_counter(s.credits, 0);
  mouse_show();
}

// After a win: blink the winning lines' lamps until the left button alone is pressed.
void wait_win_click() {
  do {
    blink_win_lamps();
    pc::delay(static_cast<uint16_t>(machineState.speedDelay + 20));
    mouse_status();
  } while (pc::regsOut.bx != pc::MOUSE_LEFT);
  for (int16_t i = WIN_LAMP_FIRST; i < WIN_LAMP_FIRST + LINE_COUNT; ++i) restore_dac_entry(i);
}

void press_spin() {
  MachineState& s = machineState;
  restore_dac_entry(BET_LAMP);
  spin();
  for (auto& phase : s.lampPhase) phase = -1;
  mouse_hide();
  for (int16_t i = 0; i < LINE_COUNT; ++i) unlight_line_button(i);
  mouse_show();
  if (evaluate_lines(0) > 0) wait_win_click();
  for (auto& bet : s.lineBets) bet = -1;
}

void apply_lamp_rule() {
  MachineState& s = machineState;
  s.lampCount = (s.credits > 0 || s.winnings > 0) ? 5 : 0;
  if (any_line_bet()) s.lampCount = 6;
  blink_lamps(s.lampCount);
}

void press_collect() {
  MachineState& s = machineState;
  beep(1000, static_cast<uint16_t>(short_beep_ms()));
  const int32_t amount = s.winnings;
  s.moneyOut += amount;
  // Without its screen buffer nothing was paid: the winnings stay on the counter, so they must
  // not stay counted as collected either.
  if (collect_winnings() < 0) s.moneyOut -= amount;
}

// One pass of the main loop. Returns false when the game is to end.
bool run_pass() {
  MachineState& s = machineState;
  int16_t key = 0;
  if (pc::kbhit()) key = static_cast<int16_t>(pc::getch());

  s.pressedButton = hit_test_panel();

  if (s.pressedButton >= BTN_LINE0 && s.pressedButton <= BTN_LINE4) {
    toggle_line_bet();
    if (!any_line_bet()) restore_dac_entry(BET_LAMP);
  }
  if (s.pressedButton == BTN_COIN5) insert_coin(0, 5, 100, 300);
  if (s.pressedButton == BTN_COIN1) insert_coin(1, 1, 80, 250);
  if (s.pressedButton == BTN_PAGE_C) show_picture_c();
  if (s.pressedButton == BTN_SPIN) press_spin();

  apply_lamp_rule();

  if (s.pressedButton == BTN_COLLECT) press_collect();
  if (s.pressedButton == BTN_PAGE_F) {
    beep(1000, static_cast<uint16_t>(short_beep_ms()));
    show_picture_f();
  }
  return s.pressedButton != BTN_QUIT && key != pc::KEY_ESC;
}

}  // namespace

void reset_program_state() {
  reset_machine_state();
  reset_palette_state();
  reset_music_state();
  reset_sprite_tables();
}

int karmu_main(int argc, char** argv) {
  reset_program_state();
  MachineState& s = machineState;

  if (argc > 1 && argv[1] != nullptr) {
    const char* arg = argv[1];
    if (std::strcmp(arg, "/?") == 0) {
      try {
        print_help();
      } catch (const pc::CloseRequest&) {
      }
      return 0;
    }
    if (same_switch(arg, "/M")) s.introMode = 1;
    if (same_switch(arg, "/G")) s.introMode = 2;
  }

  try {
    start_up();
    mouse_show();
    while (run_pass()) {
    }
    beep(1000, static_cast<uint16_t>(short_beep_ms()));
    mouse_hide();
    fade_out();
  } catch (const pc::CloseRequest&) {
    // The player closed the window: end as the quit button does, without its waits. The close
    // may have come in the middle of a tone.
    pc::nosound();
  }
  // A close that comes in these last moments (it comes only once) keeps nothing from being done:
  // the mode set it stopped is made again, and the statistics see to themselves.
  try {
    set_text_mode();
  } catch (const pc::CloseRequest&) {
    set_text_mode();
  }
  const bool saved = write_statistics();
  try {
    pc::printf("%s", CLOSING_LINE);
  } catch (const pc::CloseRequest&) {
    // Only the closing line is cut short.
  }
  return saved ? 0 : STATUS_STATISTICS_NOT_SAVED;
}
