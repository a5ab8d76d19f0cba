/*
 * Turns the browser's key names into PC scan codes and sorts out the few keys the page has a claim
 * on. A constant table holds one row per key name, and its order is checked while compiling,
 * because the lookup halves the table instead of walking it. BrowserMachine::on_key asks for the
 * scan code first and drops the event on 0; only then does browser_keeps help decide whether the
 * browser still acts on the key.
 */
#include "platform/web/dom_keys.h"

#include <algorithm>
#include <array>

#include "platform/pc_numbers.h"

namespace pc {

namespace {

// The names view string literals, which live as long as the program, so a row owns nothing.
struct Key {
  std::string_view code;
  uint16_t scan;
};

// Sorted by name, for the binary search.
constexpr std::array KEYS = std::to_array<Key>({
    {"AltLeft", SC_ALT},
    {"AltRight", SC_RIGHT_ALT},
    {"ArrowDown", SC_DOWN},
    {"ArrowLeft", SC_LEFT},
    {"ArrowRight", SC_RIGHT},
    {"ArrowUp", SC_UP},
    {"Backquote", SC_GRAVE},
    {"Backslash", SC_BACKSLASH},
    {"Backspace", SC_BACKSPACE},
    {"BracketLeft", SC_LEFT_BRACKET},
    {"BracketRight", SC_RIGHT_BRACKET},
    {"CapsLock", SC_CAPS_LOCK},
    {"Comma", SC_COMMA},
    {"ContextMenu", SC_MENU},
    {"ControlLeft", SC_CTRL},
    {"ControlRight", SC_RIGHT_CTRL},
    {"Delete", SC_DELETE},
    {"Digit0", SC_0},
    {"Digit1", SC_1},
    {"Digit2", SC_2},
    {"Digit3", SC_3},
    {"Digit4", SC_4},
    {"Digit5", SC_5},
    {"Digit6", SC_6},
    {"Digit7", SC_7},
    {"Digit8", SC_8},
    {"Digit9", SC_9},
    {"End", SC_END},
    {"Enter", SC_ENTER},
    {"Equal", SC_EQUALS},
    {"Escape", SC_ESC},
    {"F1", SC_F1},
    {"F10", SC_F10},
    {"F11", SC_F11},
    {"F12", SC_F12},
    {"F2", SC_F2},
    {"F3", SC_F3},
    {"F4", SC_F4},
    {"F5", SC_F5},
    {"F6", SC_F6},
    {"F7", SC_F7},
    {"F8", SC_F8},
    {"F9", SC_F9},
    {"Home", SC_HOME},
    {"Insert", SC_INSERT},
    {"IntlBackslash", SC_EXTRA_BACKSLASH},
    {"KeyA", SC_A},
    {"KeyB", SC_B},
    {"KeyC", SC_C},
    {"KeyD", SC_D},
    {"KeyE", SC_E},
    {"KeyF", SC_F},
    {"KeyG", SC_G},
    {"KeyH", SC_H},
    {"KeyI", SC_I},
    {"KeyJ", SC_J},
    {"KeyK", SC_K},
    {"KeyL", SC_L},
    {"KeyM", SC_M},
    {"KeyN", SC_N},
    {"KeyO", SC_O},
    {"KeyP", SC_P},
    {"KeyQ", SC_Q},
    {"KeyR", SC_R},
    {"KeyS", SC_S},
    {"KeyT", SC_T},
    {"KeyU", SC_U},
    {"KeyV", SC_V},
    {"KeyW", SC_W},
    {"KeyX", SC_X},
    {"KeyY", SC_Y},
    {"KeyZ", SC_Z},
    {"MetaLeft", SC_LEFT_WINDOWS},
    {"MetaRight", SC_RIGHT_WINDOWS},
    {"Minus", SC_MINUS},
    {"NumLock", SC_NUM_LOCK},
    {"Numpad0", SC_KP_0},
    {"Numpad1", SC_KP_1},
    {"Numpad2", SC_KP_2},
    {"Numpad3", SC_KP_3},
    {"Numpad4", SC_KP_4},
    {"Numpad5", SC_KP_5},
    {"Numpad6", SC_KP_6},
    {"Numpad7", SC_KP_7},
    {"Numpad8", SC_KP_8},
    {"Numpad9", SC_KP_9},
    {"NumpadAdd", SC_KP_PLUS},
    {"NumpadDecimal", SC_KP_PERIOD},
    {"NumpadDivide", SC_KP_DIVIDE},
    {"NumpadEnter", SC_KP_ENTER},
    {"NumpadMultiply", SC_KP_MULTIPLY},
    {"NumpadSubtract", SC_KP_MINUS},
    {"PageDown", SC_PAGE_DOWN},
    {"PageUp", SC_PAGE_UP},
    {"Period", SC_PERIOD},
    {"PrintScreen", SC_PRINT_SCREEN},
    {"Quote", SC_APOSTROPHE},
    {"ScrollLock", SC_SCROLL_LOCK},
    {"Semicolon", SC_SEMICOLON},
    {"ShiftLeft", SC_LEFT_SHIFT},
    {"ShiftRight", SC_RIGHT_SHIFT},
    {"Slash", SC_SLASH},
    {"Space", SC_SPACE},
    {"Tab", SC_TAB},
});

constexpr bool sorted() {
  for (size_t i = 1; i < KEYS.size(); ++i) {
    // Order is by character, not by number: "F10" to "F12" stand before "F2". The strict
    // comparison also refuses a name entered twice.
    if (!(KEYS[i - 1].code < KEYS[i].code)) return false;
  }
  return true;
}
static_assert(sorted(), "the key table is searched by name");

}  // namespace

uint16_t dom_scan_code(std::string_view code) {
  // Finds the first row not below the name, which need not be a match: "F13" lands on "F2", and
  // "Unidentified" runs past "Tab" to the end.
  const auto it = std::lower_bound(KEYS.begin(), KEYS.end(), code,
                                   [](const Key& k, std::string_view name) { return k.code < name; });
  // The end test must come first, as there is no row to read there. Names match whole and by case.
  return it != KEYS.end() && it->code == code ? it->scan : 0;
}

bool browser_keeps(std::string_view code) { return code == "F5" || code == "F11" || code == "F12"; }

// Shift+Tab arrives as "Tab" too, since the code names the key without its modifiers.
bool moves_focus(std::string_view code) { return code == "Tab"; }

}  // namespace pc
