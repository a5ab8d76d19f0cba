// The picture a real-time host shows: the screen through the DAC, taken when it changed, at most
// once a frame, and the frame buffer compared only after the program ran.
#include "platform/realtime/shown_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"
#include "platform/realtime/pacer.h"
#include "support/test_host_clock.h"

namespace {

using pc::ShownPicture;
static_assert(std::is_same_v<ShownPicture::HostClock, pc::Pacer::HostClock>);

constexpr auto FRAME = ShownPicture::FRAME_TIME;

void set_dac(int index, uint8_t r, uint8_t g, uint8_t b) {
  pc::outportb(pc::PORT_DAC_WRITE_INDEX, static_cast<uint8_t>(index));
  pc::outportb(pc::PORT_DAC_DATA, r);
  pc::outportb(pc::PORT_DAC_DATA, g);
  pc::outportb(pc::PORT_DAC_DATA, b);
}

TEST(ShownPicture, TakesTheScreenThroughTheDacAndSeesEveryChange) {
  pc::HeadlessHost m;
  set_dac(7, 63, 32, 1);  // 8-bit: 255, 130, 4
  pc::Vga& vga = m.pc().vga();
  vga.memory()[0] = 7;
  vga.memory()[321] = 7;

  ShownPicture rgba(ShownPicture::Layout::RGBA_BYTES);
  ShownPicture argb(ShownPicture::Layout::ARGB);
  Time t = START;
  const std::vector<uint32_t>* bytes = rgba.take_if_due(vga, t);
  const std::vector<uint32_t>* value = argb.take_if_due(vga, t);
  ASSERT_NE(bytes, nullptr) << "nothing shown yet";
  ASSERT_NE(value, nullptr);
  ASSERT_EQ(bytes->size(), pc::SCREEN_BYTES);
  uint8_t px[4];
  std::memcpy(px, &(*bytes)[321], 4);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 130);
  EXPECT_EQ(px[2], 4);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ((*value)[321], 0xFFFF8204u);
  EXPECT_EQ((*value)[0], (*value)[321]);
  EXPECT_NE((*value)[1], (*value)[321]);
  t += FRAME;
  EXPECT_EQ(rgba.take_if_due(vga, t), nullptr);
  EXPECT_EQ(rgba.frame_wait(vga, t), pc::NEVER);

  vga.memory()[63999] = 7;  // the program writes the frame buffer straight into memory
  rgba.may_have_changed();
  t += FRAME;
  ASSERT_NE(rgba.take_if_due(vga, t), nullptr);
  t += FRAME;
  EXPECT_EQ(rgba.take_if_due(vga, t), nullptr);
  set_dac(7, 63, 32, 1);  // the same colour again still counts as shown anew
  t += FRAME;
  ASSERT_NE(rgba.take_if_due(vga, t), nullptr);
  rgba.redraw();
  t += FRAME;
  EXPECT_NE(rgba.take_if_due(vga, t), nullptr);
}

TEST(ShownPicture, AChangeIsShownAtMostOnceAFrameAndLookedForOnlyAfterTheProgramRan) {
  pc::HeadlessHost m;
  set_dac(9, 63, 0, 0);
  pc::Vga& vga = m.pc().vga();
  ShownPicture picture(ShownPicture::Layout::ARGB);
  Time t = START;
  ASSERT_NE(picture.take_if_due(vga, t), nullptr);

  vga.memory()[100] = 9;
  t += FRAME;
  EXPECT_EQ(picture.take_if_due(vga, t), nullptr) << "the program has not run since: no look";
  EXPECT_EQ(picture.frame_wait(vga, t), pc::NEVER);

  // The program ran half a frame after the last look: the next look waits for the frame's end.
  vga.memory()[101] = 9;
  picture.may_have_changed();
  picture.take_if_due(vga, t);  // looks, and shows
  vga.memory()[102] = 9;
  picture.may_have_changed();
  const Time soon = t + FRAME / 2;
  EXPECT_EQ(picture.take_if_due(vga, soon), nullptr) << "a frame has not passed since the last look";
  EXPECT_GT(picture.frame_wait(vga, soon), 0u);
  EXPECT_LE(picture.frame_wait(vga, soon), pc::clocks_from_ns(FRAME.count() / 2) + 1);
  t += FRAME;
  ASSERT_NE(picture.take_if_due(vga, t), nullptr);
  EXPECT_EQ(picture.pixels()[100], 0xFFFF0000u) << "what the program drew before it ran again";
  EXPECT_EQ(picture.pixels()[102], 0xFFFF0000u);

  set_dac(9, 10, 20, 30);  // a DAC change is seen at once, but shown only a frame after the last
  const Time early = t + FRAME / 4;
  EXPECT_EQ(picture.take_if_due(vga, early), nullptr);
  EXPECT_GT(picture.frame_wait(vga, early), 0u);
  EXPECT_NE(picture.take_if_due(vga, t + FRAME), nullptr);
}

TEST(ShownPicture, AnIdleProgramsScreenIsLookedAtBeforeTheSleep) {
  pc::HeadlessHost m;
  pc::Vga& vga = m.pc().vga();
  ShownPicture picture(ShownPicture::Layout::ARGB);
  Time t = START;
  ASSERT_NE(picture.take_if_due(vga, t), nullptr);
  const pc::Clocks frame = pc::clocks_from_ns(FRAME.count());

  picture.may_have_changed();  // the program ran, and changed nothing
  t += FRAME / 10;
  EXPECT_GT(picture.frame_wait(vga, t), 0u) << "a look is due in a while";
  picture.look_before_idle_sleep(vga, frame / 2, t);
  EXPECT_NE(picture.frame_wait(vga, t), pc::NEVER) << "too short a sleep for a look of its own";
  picture.look_before_idle_sleep(vga, 2 * frame, t + FRAME);
  EXPECT_EQ(picture.frame_wait(vga, t + FRAME), pc::NEVER) << "looked: nothing changed, no wake";

  picture.may_have_changed();
  vga.memory()[5] = 3;
  picture.look_before_idle_sleep(vga, 2 * frame, t + 2 * FRAME);
  EXPECT_NE(picture.take_if_due(vga, t + 2 * FRAME), nullptr) << "the look found the change";
}

// Which rows of a picture taken differ from the one taken before: the rows of the frame buffer
// written, the rows that show a DAC entry changed, none when the change shows nowhere.
TEST(ShownPicture, TellsTheRowsThatChangedSinceThePictureBefore) {
  pc::HeadlessHost m;
  pc::Vga& vga = m.pc().vga();
  set_dac(4, 10, 20, 30);
  ShownPicture picture(ShownPicture::Layout::RGBA_BYTES);
  Time t = START;
  ASSERT_NE(picture.take_if_due(vga, t), nullptr);
  EXPECT_EQ(picture.changed_first_row(), 0);
  EXPECT_EQ(picture.changed_rows(), pc::SCREEN_H) << "the first picture is drawn whole";

  struct Case {
    const char* what;
    std::vector<size_t> written;  // frame buffer offsets given DAC entry 4
    int dacEntry;                 // a DAC entry changed (-1: none)
    int first, rows;
  };
  const Case cases[] = {
      {"one pixel of row 7", {7 * 320 + 5}, -1, 7, 1},
      {"the first and the last pixel of the screen", {0, 63999}, -1, 0, 200},
      {"rows 50 and 60 (and those between)", {50 * 320, 60 * 320 + 319}, -1, 50, 11},
      {"the colour of the pixels written so far", {}, 4, 0, 200},
      {"a colour no pixel shows", {}, 9, 0, 0},
  };
  for (const Case& c : cases) {
    for (size_t offset : c.written) vga.memory()[offset] = 4;
    if (c.dacEntry >= 0) set_dac(c.dacEntry, 1, 2, 3);
    picture.may_have_changed();
    t += FRAME;
    ASSERT_NE(picture.take_if_due(vga, t), nullptr) << c.what;
    EXPECT_EQ(picture.changed_first_row(), c.first) << c.what;
    EXPECT_EQ(picture.changed_rows(), c.rows) << c.what;
  }
  picture.redraw();
  t += FRAME;
  ASSERT_NE(picture.take_if_due(vga, t), nullptr);
  EXPECT_EQ(picture.changed_rows(), pc::SCREEN_H) << "a redraw asked for is whole";
}

// Which columns of each row differ from the picture taken before, as runs: changes less than
// MERGE_GAP columns apart are one run, across the groups of columns compared at a time.
TEST(ShownPicture, TellsTheColumnsThatChangedSinceThePictureBefore) {
  pc::HeadlessHost m;
  pc::Vga& vga = m.pc().vga();
  set_dac(4, 10, 20, 30);
  ShownPicture picture(ShownPicture::Layout::ARGB);
  Time t = START;
  ASSERT_NE(picture.take_if_due(vga, t), nullptr);
  EXPECT_EQ(picture.changed_columns()[199].count, 1) << "the first picture is drawn whole";
  EXPECT_EQ(picture.changed_columns()[199].spans[0].hi, 320);

  using Span = pc::ColumnRuns::Span;
  struct Case {
    const char* what;
    int row;
    std::vector<int> columns;  // written with DAC entry 4, or back to 0 where they had it
    std::vector<Span> runs;    // the row's runs then
  };
  const std::vector<Case> cases = {
      {"one pixel", 7, {5}, {{5, 6}}},
      {"two 16 columns apart: one run", 7, {5, 21}, {{5, 22}}},
      {"two 17 columns apart: two runs", 8, {5, 22}, {{5, 6}, {22, 23}}},
      {"neighbours in two groups of eight", 9, {7, 8}, {{7, 9}}},
      {"the row's two ends", 10, {0, 319}, {{0, 1}, {319, 320}}},
      {"every 17th column", 11, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255, 272, 289, 306},
       {{0, 1},     {17, 18},   {34, 35},   {51, 52},   {68, 69},   {85, 86},   {102, 103}, {119, 120}, {136, 137}, {153, 154},
        {170, 171}, {187, 188}, {204, 205}, {221, 222}, {238, 239}, {255, 256}, {272, 273}, {289, 290}, {306, 307}}},
  };
  for (const Case& c : cases) {
    for (int x : c.columns) {
      uint8_t& pixel = vga.memory()[c.row * 320 + x];
      pixel = pixel == 4 ? 0 : 4;
    }
    picture.may_have_changed();
    t += FRAME;
    ASSERT_NE(picture.take_if_due(vga, t), nullptr) << c.what;
    for (int y = 0; y < pc::SCREEN_H; ++y) {
      const pc::ColumnRuns& runs = picture.changed_columns()[y];
      if (y != c.row) {
        EXPECT_EQ(runs.count, 0) << c.what << ", row " << y;
        continue;
      }
      ASSERT_EQ(runs.count, static_cast<int>(c.runs.size())) << c.what;
      for (int i = 0; i < runs.count; ++i) {
        EXPECT_EQ(runs.spans[i].lo, c.runs[static_cast<size_t>(i)].lo) << c.what << ", run " << i;
        EXPECT_EQ(runs.spans[i].hi, c.runs[static_cast<size_t>(i)].hi) << c.what << ", run " << i;
      }
    }
  }
  // A colour changed: every pixel that shows it, in every row.
  set_dac(4, 1, 2, 3);
  t += FRAME;
  ASSERT_NE(picture.take_if_due(vga, t), nullptr);
  EXPECT_EQ(picture.changed_columns()[7].count, 1);
  EXPECT_EQ(picture.changed_columns()[7].spans[0].lo, 21) << "column 5 went back to entry 0";
  EXPECT_EQ(picture.changed_columns()[7].spans[0].hi, 22);
  EXPECT_EQ(picture.changed_columns()[8].count, 2);
  EXPECT_EQ(picture.changed_columns()[12].count, 0);
  picture.redraw();
  t += FRAME;
  ASSERT_NE(picture.take_if_due(vga, t), nullptr);
  EXPECT_EQ(picture.changed_columns()[12].count, 1) << "a redraw asked for is whole";
  EXPECT_EQ(picture.changed_columns()[12].spans[0].lo, 0);
  EXPECT_EQ(picture.changed_columns()[12].spans[0].hi, 320);
}

// Pictures taken one after another while the frame buffer and the DAC change in every way (bytes
// given another entry, entries given another colour or the same one, both at once): each is the
// frame buffer through the DAC, and its runs are those of the pixels that differ from the last.
TEST(ShownPicture, EveryPictureTakenIsTheScreenAndItsRunsItsChanges) {
  pc::HeadlessHost m;
  pc::Vga& vga = m.pc().vga();
  ShownPicture picture(ShownPicture::Layout::ARGB);
  std::mt19937 random(26);
  const auto below = [&](uint32_t n) { return static_cast<int>(random() % n); };
  for (int i = 0; i < 16; ++i) set_dac(i, static_cast<uint8_t>(i * 4), static_cast<uint8_t>(63 - i), 7);
  for (size_t i = 0; i < pc::SCREEN_BYTES; ++i) vga.memory()[i] = static_cast<uint8_t>(i % 7);
  Time t = START;
  ASSERT_NE(picture.take_if_due(vga, t), nullptr);
  std::vector<uint32_t> before = picture.pixels();
  for (int round = 0; round < 40; ++round) {
    const int kind = round % 4;  // 0: bytes, 1: colours, 2: both, 3: a colour set to what it was
    if (kind == 0 || kind == 2) {
      for (int n = below(200); n >= 0; --n) vga.memory()[static_cast<size_t>(below(64000))] = static_cast<uint8_t>(below(16));
    }
    if (kind == 1 || kind == 2) {
      for (int n = below(3); n >= 0; --n) set_dac(below(16), static_cast<uint8_t>(below(64)), 0, static_cast<uint8_t>(below(64)));
    }
    if (kind == 3) {
      const uint8_t* dac = vga.dac().data() + 3 * 5;
      set_dac(5, dac[0], dac[1], dac[2]);
    }
    picture.may_have_changed();
    t += FRAME;
    ASSERT_NE(picture.take_if_due(vga, t), nullptr) << "round " << round;
    const std::vector<uint32_t>& after = picture.pixels();
    for (int y = 0; y < pc::SCREEN_H; ++y) {
      pc::ColumnRuns expected;
      for (int x = 0; x < pc::SCREEN_W; ++x) {
        const size_t i = static_cast<size_t>(y) * pc::SCREEN_W + x;
        const uint8_t* rgb = vga.dac().data() + 3 * vga.memory()[i];
        const uint32_t colour = 0xFF000000u | uint32_t{pc::dac_to_8bit(rgb[0])} << 16 |
                                uint32_t{pc::dac_to_8bit(rgb[1])} << 8 | pc::dac_to_8bit(rgb[2]);
        ASSERT_EQ(after[i], colour) << "round " << round << " at " << x << "," << y;
        if (after[i] != before[i]) expected.add(x, x);
      }
      const pc::ColumnRuns& runs = picture.changed_columns()[y];
      ASSERT_EQ(runs.count, expected.count) << "round " << round << ", row " << y;
      for (int r = 0; r < runs.count; ++r) {
        ASSERT_EQ(runs.spans[r].lo, expected.spans[r].lo) << "round " << round << ", row " << y;
        ASSERT_EQ(runs.spans[r].hi, expected.spans[r].hi) << "round " << round << ", row " << y;
      }
    }
    before = after;
  }
}

TEST(ShownPicture, StartingOverShowsTheWholePictureAtOnce) {
  pc::HeadlessHost m;
  pc::Vga& vga = m.pc().vga();
  ShownPicture picture(ShownPicture::Layout::ARGB);
  ASSERT_NE(picture.take_if_due(vga, START), nullptr);
  picture.start_over(START + FRAME / 10);
  EXPECT_NE(picture.take_if_due(vga, START + FRAME / 10), nullptr) << "a new window is drawn at once";
}

}  // namespace
