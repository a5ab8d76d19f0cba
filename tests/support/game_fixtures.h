// Set-ups and screen checks shared by the game's tests: the sprite tables cut from the test sheet,
// whole screens taken and compared, sheet members painted and looked for, and the random numbers
// the machine will give.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless_host.h"

namespace gametest {

using Screen = std::vector<uint8_t>;

// Program-start state, mode 13h, and the sprite tables cut from the test sheet put on the screen.
// Returns cut_sheet_sprites()'s status (0 done).
int start_with_test_sheet();

// Machine, palette and sprite state reset, the sprite tables cut from the test sheet, and the
// screen cleared to `background`. Throws when the sheet cannot be cut.
void cut_test_sheet_and_clear(pc::HeadlessHost& m, uint8_t background);

// The 64000 shown pixels.
Screen screen_of(const pc::HeadlessHost& m);

// Compares whole screens and names the first differing pixel.
::testing::AssertionResult same_screen(const Screen& got, const Screen& want);

// A sheet member painted at (x, y), every pixel copied.
void paint_sheet_member(Screen& s, const std::string& table, int member, int x, int y);

// Whether the sheet member is shown exactly at (x, y).
bool shows_sheet_member(const pc::HeadlessHost& m, const std::string& table, int member, int x, int y);

// The next n random numbers after srand(seed); the generator is seeded again with `seed` after,
// so the code under test draws the same numbers.
std::vector<int> rand_tape(unsigned seed, size_t n);

}  // namespace gametest
