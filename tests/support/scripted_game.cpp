#include "support/scripted_game.h"

#include "game/machine.h"
#include "game/sprites.h"
#include "support/game_controls.h"

namespace gametest {

using pc::clocks_from_ms;

void script_whole_game(pc::HeadlessHost& m, const Snapshot& snap, bool withIntro) {
  if (withIntro) {
    m.at(clocks_from_ms(3000), snap);
    m.key_at(clocks_from_ms(3500), pc::SC_ESC);
    m.then(snap);
  }
  for (int round = 0; round < 3; ++round) {
    m.then_click(COIN5.x, COIN5.y);
    for (int k = 0; k < 5; ++k) m.then_click(line_button(k).x, line_button(k).y);
    m.then(snap);
    // After a win the lamps blink until a click; the blinking polls nothing the script sees, so
    // the click goes on the timeline once the win has been counted.
    m.then([snap](pc::HeadlessHost& hm) {
      const int16_t before = machineState.winnings;
      press(hm, SPIN);
      watch(
          hm, [before] { return machineState.winnings != before && any_line_bet(); },
          [snap](pc::HeadlessHost& h) {
            snap(h);
            press(h, NOWHERE);
          },
          [] { return !any_line_bet(); });
    });
    m.then(snap);
  }
  // The tray view waits for a key once every coin is in.
  m.then([snap](pc::HeadlessHost& hm) {
    if (machineState.winnings == 0) return;  // nothing to collect: no tray view
    press(hm, COLLECT);
    watch(
        hm, [] { return screenSave != nullptr && machineState.winnings == 0; },
        [snap](pc::HeadlessHost& h) {
          h.at(h.now() + clocks_from_ms(400), [snap](pc::HeadlessHost& h2) {
            snap(h2);
            h2.key_at(h2.now(), pc::SC_SPACE);
          });
        },
        [] { return false; }, 20);
  });
  m.then(snap);
  m.then_click(PAGE_C.x, PAGE_C.y);
  m.then(snap);
  m.then_click(NOWHERE.x, NOWHERE.y);
  m.then_click(PAGE_F.x, PAGE_F.y);
  m.then(snap);
  m.then_click(NOWHERE.x, NOWHERE.y);
  m.then_click(QUIT.x, QUIT.y);
}

}  // namespace gametest
