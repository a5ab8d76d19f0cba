/*
 * Translates SDL's key positions into set 1 scan codes, with no state of its own. Runs of keys
 * that are consecutive in SDL are handled by a table or by an offset, and a switch covers the
 * others. As SDL scancodes name positions and not characters, the host's keyboard layout plays no
 * part.
 */
#include "platform/sdl/keymap.h"

#include "platform/pc_numbers.h"

namespace pc {

uint16_t pc_scan_code(SDL_Scancode key) {
  // Letters, in the order of the host's codes (A..Z).
  static constexpr uint16_t LETTERS[26] = {SC_A, SC_B, SC_C, SC_D, SC_E, SC_F, SC_G, SC_H, SC_I,
                                           SC_J, SC_K, SC_L, SC_M, SC_N, SC_O, SC_P, SC_Q, SC_R,
                                           SC_S, SC_T, SC_U, SC_V, SC_W, SC_X, SC_Y, SC_Z};
  // Letters need a table because set 1 numbers them along the keyboard's rows (Q, W, E...) while
  // SDL numbers them alphabetically: SDL_SCANCODE_C is index 2 and gives SC_C.
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return LETTERS[key - SDL_SCANCODE_A];
  // Digits 1..9 then 0, as on the PC.
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) return static_cast<uint16_t>(SC_1 + (key - SDL_SCANCODE_1));
  // F1 to F10 are consecutive on both sides, so F5 gives SC_F1 + 4. F11 and F12 came later and lie
  // apart in set 1, so the switch has them.
  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) return static_cast<uint16_t>(SC_F1 + (key - SDL_SCANCODE_F1));
  switch (key) {
    case SDL_SCANCODE_ESCAPE: return SC_ESC;
    case SDL_SCANCODE_MINUS: return SC_MINUS;
    case SDL_SCANCODE_EQUALS: return SC_EQUALS;
    case SDL_SCANCODE_BACKSPACE: return SC_BACKSPACE;
    case SDL_SCANCODE_TAB: return SC_TAB;
    case SDL_SCANCODE_LEFTBRACKET: return SC_LEFT_BRACKET;
    case SDL_SCANCODE_RIGHTBRACKET: return SC_RIGHT_BRACKET;
    case SDL_SCANCODE_RETURN: return SC_ENTER;
    case SDL_SCANCODE_LCTRL: return SC_CTRL;
    case SDL_SCANCODE_SEMICOLON: return SC_SEMICOLON;
    case SDL_SCANCODE_APOSTROPHE: return SC_APOSTROPHE;
    case SDL_SCANCODE_GRAVE: return SC_GRAVE;
    case SDL_SCANCODE_LSHIFT: return SC_LEFT_SHIFT;
    case SDL_SCANCODE_BACKSLASH: return SC_BACKSLASH;
    // The ISO key beside Enter shares the backslash's code, so two host keys give one result.
    case SDL_SCANCODE_NONUSHASH: return SC_BACKSLASH;
    case SDL_SCANCODE_COMMA: return SC_COMMA;
    case SDL_SCANCODE_PERIOD: return SC_PERIOD;
    case SDL_SCANCODE_SLASH: return SC_SLASH;
    case SDL_SCANCODE_RSHIFT: return SC_RIGHT_SHIFT;
    case SDL_SCANCODE_KP_MULTIPLY: return SC_KP_MULTIPLY;
    case SDL_SCANCODE_LALT: return SC_ALT;
    case SDL_SCANCODE_SPACE: return SC_SPACE;
    case SDL_SCANCODE_CAPSLOCK: return SC_CAPS_LOCK;
    case SDL_SCANCODE_NUMLOCKCLEAR: return SC_NUM_LOCK;
    case SDL_SCANCODE_SCROLLLOCK: return SC_SCROLL_LOCK;
    // Keypad keys give the same code whatever the state of Num Lock; making a digit or a cursor
    // move of it is left to the receiver.
    case SDL_SCANCODE_KP_7: return SC_KP_7;
    case SDL_SCANCODE_KP_8: return SC_KP_8;
    case SDL_SCANCODE_KP_9: return SC_KP_9;
    case SDL_SCANCODE_KP_MINUS: return SC_KP_MINUS;
    case SDL_SCANCODE_KP_4: return SC_KP_4;
    case SDL_SCANCODE_KP_5: return SC_KP_5;
    case SDL_SCANCODE_KP_6: return SC_KP_6;
    case SDL_SCANCODE_KP_PLUS: return SC_KP_PLUS;
    case SDL_SCANCODE_KP_1: return SC_KP_1;
    case SDL_SCANCODE_KP_2: return SC_KP_2;
    case SDL_SCANCODE_KP_3: return SC_KP_3;
    case SDL_SCANCODE_KP_0: return SC_KP_0;
    case SDL_SCANCODE_KP_PERIOD: return SC_KP_PERIOD;
    // The additional ISO key next to left Shift, which has a code of its own, unlike the one
    // beside Enter.
    case SDL_SCANCODE_NONUSBACKSLASH: return SC_EXTRA_BACKSLASH;
    case SDL_SCANCODE_F11: return SC_F11;
    case SDL_SCANCODE_F12: return SC_F12;
    // From here on the cases are keys that set 1 marks with the 0xE0 prefix: keypad Enter is
    // 0xE01C where the main Enter is 0x1C. Cutting the result to one byte would merge such pairs.
    case SDL_SCANCODE_KP_ENTER: return SC_KP_ENTER;
    case SDL_SCANCODE_RCTRL: return SC_RIGHT_CTRL;
    case SDL_SCANCODE_KP_DIVIDE: return SC_KP_DIVIDE;
    case SDL_SCANCODE_PRINTSCREEN: return SC_PRINT_SCREEN;
    case SDL_SCANCODE_RALT: return SC_RIGHT_ALT;
    case SDL_SCANCODE_HOME: return SC_HOME;
    case SDL_SCANCODE_UP: return SC_UP;
    case SDL_SCANCODE_PAGEUP: return SC_PAGE_UP;
    case SDL_SCANCODE_LEFT: return SC_LEFT;
    case SDL_SCANCODE_RIGHT: return SC_RIGHT;
    case SDL_SCANCODE_END: return SC_END;
    case SDL_SCANCODE_DOWN: return SC_DOWN;
    case SDL_SCANCODE_PAGEDOWN: return SC_PAGE_DOWN;
    case SDL_SCANCODE_INSERT: return SC_INSERT;
    case SDL_SCANCODE_DELETE: return SC_DELETE;
    case SDL_SCANCODE_LGUI: return SC_LEFT_WINDOWS;
    case SDL_SCANCODE_RGUI: return SC_RIGHT_WINDOWS;
    case SDL_SCANCODE_APPLICATION: return SC_MENU;
    // F13 and above end here, for example; a caller has to take 0 as no key.
    default: return 0;
  }
}

}  // namespace pc
