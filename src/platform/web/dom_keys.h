// The page's keys as the PC keyboard sends them.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

// Scan code of set 1 for a key named by the browser's KeyboardEvent.code ("KeyA", "Escape",
// "ArrowUp"...), by position as on a US keyboard: the make code, an extended key as 0xE0nn; 0 for
// a key the PC keyboard did not have.
uint16_t dom_scan_code(std::string_view code);

// Keys the browser keeps for itself even while the game has the keyboard (reload, full screen,
// developer tools): the game sees them, the page still acts on them.
bool browser_keeps(std::string_view code);

// Keys that move the browser's focus between the page's controls (Tab, Shift+Tab): the game never
// sees them, so a keyboard reaches the page's buttons during a game too.
bool moves_focus(std::string_view code);

}  // namespace pc
