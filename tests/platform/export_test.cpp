// The exports: the screen through the DAC as RGB and as a PNG file.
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

TEST(Headless, ScreenThroughTheDacAsRgbAndPng) {
  TestFolder folder;
  HeadlessHost m;
  regsIn.ax = 0x13;
  pc::int86(pc::INT_VIDEO, &regsIn, &regsOut);
  pc::outportb(pc::PORT_DAC_WRITE_INDEX, 5);
  for (uint8_t v : {63, 32, 1}) pc::outportb(pc::PORT_DAC_DATA, v);
  pc::outportb(pc::PORT_DAC_WRITE_INDEX, 0);
  for (uint8_t v : {0, 0, 10}) pc::outportb(pc::PORT_DAC_DATA, v);
  m.pc().vga().memory()[0] = 5;
  m.pc().vga().memory()[199 * 320 + 319] = 5;
  m.pc().vga().memory()[64000] = 5;  // beyond what is shown
  const std::vector<uint8_t> rgb = m.pc().vga().screen_rgb();
  ASSERT_EQ(rgb.size(), 192000u);
  // Six-bit components widened to eight bits, 63 to 255.
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6), (std::vector<uint8_t>{255, 130, 4, 0, 0, 40}));
  EXPECT_EQ(std::vector<uint8_t>(rgb.end() - 3, rgb.end()), (std::vector<uint8_t>{255, 130, 4}));

  ASSERT_TRUE(pc::save_screen_png(m.pc().vga(), folder / "screen.png"));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (folder / "screen.png").string().c_str()));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
  EXPECT_EQ(read, rgb);
  EXPECT_FALSE(pc::save_screen_png(m.pc().vga(), folder / "no" / "such" / "folder.png"));
}
