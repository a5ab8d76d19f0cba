/*
 * Brings the game's global state and the screen to a known start, and checks shown pixels against
 * the test sheet. Both set-ups reset first, then copy picture B into video memory, and only then
 * call cut_sheet_sprites(), which takes the sprites from the screen. Screens are 320 x 200 with
 * one byte per pixel, row by row, so pixel (x, y) lies at y * 320 + x.
 */
#include "support/game_fixtures.h"

#include <cstring>
#include <stdexcept>

#include "game/machine.h"
#include "game/main.h"
#include "game/sprites.h"
#include "gfx/draw.h"
#include "gfx/palette.h"
#include "platform/pc.h"
#include "support/test_pictures.h"

namespace gametest {

int start_with_test_sheet() {
  reset_program_state();
  set_mode_13h();
  const std::vector<uint8_t> sheet = testpic::picture_pixels('B');
  std::memcpy(pc::video_memory(), sheet.data(), sheet.size());
  return cut_sheet_sprites();
}

void cut_test_sheet_and_clear(pc::HeadlessHost& m, uint8_t background) {
  reset_machine_state();
  reset_palette_state();
  reset_sprite_tables();
  const std::vector<uint8_t> sheet = testpic::picture_pixels('B');
  std::memcpy(m.pc().vga().memory(), sheet.data(), sheet.size());
  if (cut_sheet_sprites() != 0) throw std::runtime_error("the sheet could not be cut");
  // The clearing has to follow the cut, because it wipes the sheet that the sprites are taken
  // from.
  std::memset(m.pc().vga().memory(), background, 64000);
}

Screen screen_of(const pc::HeadlessHost& m) { return Screen(m.pc().vga().memory(), m.pc().vga().memory() + 64000); }

::testing::AssertionResult same_screen(const Screen& got, const Screen& want) {
  int wrong = 0;
  int first = -1;
  // Both screens must hold at least 64000 pixels, as their sizes are not compared. An index of
  // 6410 is reported as (10, 20).
  for (int i = 0; i < 64000; ++i) {
    if (got[i] != want[i]) {
      if (first < 0) first = i;
      ++wrong;
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ, first at (" << first % 320 << ", " << first / 320
                                       << "): " << int(got[first]) << " instead of " << int(want[first]);
}

void paint_sheet_member(Screen& s, const std::string& table, int member, int x, int y) {
  // The table and member must name a rectangle of the sheet, since the id is used directly as an
  // index. The painted area must also fit inside the screen.
  const testpic::SheetRect& r = testpic::sheet_rects()[testpic::sheet_rect_id(table, member)];
  const std::vector<uint8_t> px = testpic::sheet_sprite_pixels(table, member);
  for (int dy = 0; dy < r.height(); ++dy)
    for (int dx = 0; dx < r.width(); ++dx) s[(y + dy) * 320 + x + dx] = px[dy * r.width() + dx];
}

bool shows_sheet_member(const pc::HeadlessHost& m, const std::string& table, int member, int x, int y) {
  const testpic::SheetRect& r = testpic::sheet_rects()[testpic::sheet_rect_id(table, member)];
  // The expected pixels include the sheet's special corner values; pixels around the rectangle are
  // not looked at.
  const std::vector<uint8_t> px = testpic::sheet_sprite_pixels(table, member);
  for (int dy = 0; dy < r.height(); ++dy)
    for (int dx = 0; dx < r.width(); ++dx)
      if (m.pc().vga().memory()[(y + dy) * 320 + x + dx] != px[dy * r.width() + dx]) return false;
  return true;
}

std::vector<int> rand_tape(unsigned seed, size_t n) {
  pc::srand(seed);
  std::vector<int> tape(n);
  for (auto& v : tape) v = pc::rand();
  pc::srand(seed);
  return tape;
}

}  // namespace gametest
