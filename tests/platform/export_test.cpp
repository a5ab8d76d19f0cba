// The exports: the screen through the DAC as RGB and as a PNG file; an indexed PNG with opacity.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"
#include "platform/export/export.h"
#include "support/test_folder.h"

using pc::HeadlessHost;
using pc::regsIn;
using pc::regsOut;

// Checks the picture exports by reading their PNG files back with libpng and comparing pixels. The
// screen test sets a video mode, loads DAC entries through the ports and pokes video memory, so
// the same colours must come out of screen_rgb and the saved file. The indexed test hands over
// pixels, palette and opacities directly, without a machine.
TEST(Headless, ScreenThroughTheDacAsRgbAndPng) {
  TestFolder folder;
  HeadlessHost m;
  regsIn.ax = 0x13;
  pc::int86(pc::INT_VIDEO, &regsIn, &regsOut);
  pc::outportb(pc::PORT_DAC_WRITE_INDEX, 5);
  // Three data writes fill one entry in the order red, green, blue; entry 5 becomes (63, 32, 1).
  for (uint8_t v : {63, 32, 1}) pc::outportb(pc::PORT_DAC_DATA, v);
  pc::outportb(pc::PORT_DAC_WRITE_INDEX, 0);
  for (uint8_t v : {0, 0, 10}) pc::outportb(pc::PORT_DAC_DATA, v);
  m.pc().vga().memory()[0] = 5;
  // The last visible pixel, offset 63999; together with offset 0 it pins both ends of the picture.
  m.pc().vga().memory()[199 * 320 + 319] = 5;
  m.pc().vga().memory()[64000] = 5;  // beyond what is shown
  const std::vector<uint8_t> rgb = m.pc().vga().screen_rgb();
  // 320 * 200 pixels of three bytes each.
  ASSERT_EQ(rgb.size(), 192000u);
  // Six-bit components widened to eight bits, 63 to 255.
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6), (std::vector<uint8_t>{255, 130, 4, 0, 0, 40}));
  // Had the byte at 64000 been exported, or the rows been shifted, the last triple would differ.
  EXPECT_EQ(std::vector<uint8_t>(rgb.end() - 3, rgb.end()), (std::vector<uint8_t>{255, 130, 4}));

  ASSERT_TRUE(pc::save_screen_png(m.pc().vga(), folder / "screen.png"));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (folder / "screen.png").string().c_str()));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  // The format is chosen after the header is read and before PNG_IMAGE_SIZE, which computes the
  // buffer from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
  EXPECT_EQ(read, rgb);
  EXPECT_FALSE(pc::save_screen_png(m.pc().vga(), folder / "no" / "such" / "folder.png"));
}

// An indexed picture keeps its entries' opacity (the entries past those given are opaque); more
// opacities than entries, or a pixel past the palette, is refused and writes nothing.
TEST(Export, IndexedPngWithTheOpacityOfItsFirstEntries) {
  TestFolder folder;
  const std::vector<uint8_t> pixels = {0, 1, 2, 1, 0, 2};
  const std::vector<uint8_t> palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  // Two opacities for three entries: entry 0 is clear, entry 1 half clear, and entry 2 gets 255.
  ASSERT_TRUE(pc::write_png_indexed(folder / "clear.png", 3, 2, pixels, palette, {0, 128}));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (folder / "clear.png").string().c_str()));
  // Before a format is chosen, these flags describe the file itself, so they show it was stored
  // with a palette.
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_ALPHA);
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
  EXPECT_EQ(read, (std::vector<uint8_t>{10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255,
                                        40, 50, 60, 128, 10, 20, 30, 0, 70, 80, 90, 255}));
  struct Refused {
    const char* why;
    std::vector<uint8_t> pixels, opacity;
  };
  // Nine palette bytes make three entries, so four opacities are one too many and pixel value 3 is
  // one past the last index.
  for (const Refused& r : {Refused{"an opacity for each entry and one more", pixels, {0, 0, 0, 0}},
                           Refused{"a pixel past the palette", {0, 1, 3, 1, 0, 2}, {}}}) {
    EXPECT_FALSE(pc::write_png_indexed(folder / "bad.png", 3, 2, r.pixels, palette, r.opacity)) << r.why;
    EXPECT_FALSE(std::filesystem::exists(folder / "bad.png")) << r.why;
  }
}
