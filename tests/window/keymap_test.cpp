// Host keys as PC scan codes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <map>

#include "platform/sdl/keymap.h"

namespace {

TEST(Keymap, HostKeysBecomeSet1ScanCodes) {
  struct Case {
    SDL_Scancode key;
    uint16_t code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},       {SDL_SCANCODE_9, 0x0A},
      {SDL_SCANCODE_0, 0x0B},      {SDL_SCANCODE_Q, 0x10},       {SDL_SCANCODE_P, 0x19},
      {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_L, 0x26},       {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_RETURN, 0x1C},  {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},  {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_LCTRL, 0x1D},   {SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F10, 0x44},     {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_KP_7, 0x47},    {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_UP, 0xE048},   {SDL_SCANCODE_DOWN, 0xE050},  {SDL_SCANCODE_LEFT, 0xE04B},
      {SDL_SCANCODE_RIGHT, 0xE04D}, {SDL_SCANCODE_KP_ENTER, 0xE01C}, {SDL_SCANCODE_RCTRL, 0xE01D},
      {SDL_SCANCODE_RALT, 0xE038}, {SDL_SCANCODE_DELETE, 0xE053}, {SDL_SCANCODE_KP_DIVIDE, 0xE035},
      {SDL_SCANCODE_VOLUMEUP, 0},  {SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::pc_scan_code(c.key), c.code) << SDL_GetScancodeName(c.key);
  }
}

TEST(Keymap, EveryKeyHasItsOwnCode) {
  // Two host keys on one PC code only where the PC had one key for both (the two hash keys).
  std::map<uint16_t, int> seen;
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    const uint16_t code = pc::pc_scan_code(static_cast<SDL_Scancode>(k));
    if (!code) continue;
    ++seen[code];
    EXPECT_LT(code & 0xFF, 0x80) << k;  // a make code, never a break code
  }
  for (const auto& [code, n] : seen) EXPECT_EQ(n, code == 0x2B ? 2 : 1) << std::hex << code;
  EXPECT_GE(seen.size(), 100u);
}

}  // namespace
