/*
 * Turns decoded PNGs into the game's pixels and 6-bit palette, or says why the game could not show
 * them, and turns game pictures back into indexed PNG form. A picture with its own palette keeps
 * its indices untouched; the others are matched pixel by pixel against the palette of A, so A must
 * be converted before them. Colours are compared after rounding to 6 bits, the precision the DAC
 * keeps.
 */
#include "karmu_art/picture_rules.h"

#include <cstdio>
#include <map>

namespace modding {

namespace {

std::string size_rule(const PngPicture& png) {
  if (png.width == 320 && png.height == 200) return "";
  return std::to_string(png.width) + " x " + std::to_string(png.height) + " pixels; the game's pictures are 320 x 200";
}

std::string colour_name(const uint8_t* rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

// Packs a colour into one number for use as a map key: 0x12, 0x34, 0x56 gives 0x123456.
uint32_t colour_key(const uint8_t* rgb) { return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]; }

// A lamp the game brightens by `add` in each component (clipped at 63) must change when lit.
std::string lamp_rule(const std::array<uint8_t, 768>& dac, int first, int last, int add, const char* lamp) {
  for (int e = first; e <= last; ++e) {
    const uint8_t* c = &dac[3 * static_cast<size_t>(e)];
    // Refused only when all three components would be clipped. With add 19, a component of 44
    // reaches 63 and passes, while 45, 45, 45 fails; the message then names 64 - 19 = 45, which is
    // 182 in 8 bits.
    if (c[0] + add > 63 && c[1] + add > 63 && c[2] + add > 63) {
      return "palette entry " + std::to_string(e) + " is " + lamp + ", which the game lights by adding " +
             std::to_string(add) + " to each part of its colour (6 bits, at most 63); at " + std::to_string(c[0]) +
             ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + " it cannot light up: keep a part below " +
             std::to_string(64 - add) + " (" + std::to_string(eight_bits(static_cast<uint8_t>(64 - add))) +
             " in 8 bits)";
    }
  }
  return "";
}

}  // namespace

std::string own_palette_picture(char letter, const PngPicture& png, GamePicture& picture) {
  const std::string size = size_rule(png);
  if (!size.empty()) return size;
  if (!png.indexed) {
    return std::string("true-colour, but picture ") + letter +
           " brings the palette whose entries the game rewrites: save it as an indexed PNG with its palette";
  }
  picture.pixels = png.indices;
  picture.dac.fill(0);
  // A PNG palette may have fewer than 256 entries; those it lacks stay black from the fill above.
  for (size_t i = 0; i < png.palette.size() && i < 768; ++i) picture.dac[i] = six_bits(png.palette[i]);
  if (letter != 'A') return "";
  std::string lamp = lamp_rule(picture.dac, 240, 244, 19, "a win lamp");
  if (lamp.empty()) lamp = lamp_rule(picture.dac, 248, 253, 15, "a panel lamp");
  return lamp;
}

std::string machine_palette_picture(const PngPicture& png, const GamePicture& a, GamePicture& picture) {
  const std::string size = size_rule(png);
  if (!size.empty()) return size;
  // A's colours as they come out in 8 bits; the first entry of a colour A has twice.
  std::map<uint32_t, uint8_t> index;
  uint8_t shown[768];
  // Counting down lets a lower index overwrite a higher one: if entries 7 and 200 share a colour,
  // the map ends up with 7.
  for (int i = 255; i >= 0; --i) {
    for (int c = 0; c < 3; ++c) shown[3 * i + c] = eight_bits(a.dac[3 * i + c]);
    index[colour_key(&shown[3 * i])] = static_cast<uint8_t>(i);
  }
  if (!png.indexed) {
    // Counts the distinct colours first, so that a photo is refused with its colour total and not
    // with the first pixel that fails to match.
    std::map<uint32_t, int> colours;
    for (size_t i = 0; i < PICTURE_PIXELS; ++i) colours.emplace(colour_key(&png.rgb[3 * i]), 0);
    if (colours.size() > 256) {
      return std::to_string(colours.size()) + " colours; a picture has at most 256, those of picture A's palette";
    }
  }
  picture.pixels.assign(PICTURE_PIXELS, 0);
  picture.dac = a.dac;
  for (size_t i = 0; i < PICTURE_PIXELS; ++i) {
    uint8_t rgb[3];
    // Rounding to 6 bits and back lets slightly shifted colours match: 130 becomes 32, then 129,
    // the same value that A's component 32 has in shown.
    for (int c = 0; c < 3; ++c) rgb[c] = eight_bits(six_bits(png.rgb[3 * i + c]));
    // Without this test a pixel of entry 200 would move to entry 7 when both have the same colour,
    // and the picture would lose its own choice of index.
    if (png.indexed && colour_key(&shown[3 * png.indices[i]]) == colour_key(rgb)) {
      picture.pixels[i] = png.indices[i];
      continue;
    }
    const auto found = index.find(colour_key(rgb));
    // One unmatched pixel refuses the picture, which is then only partly filled. Its place comes
    // from the row-by-row order: i = 641 is (1, 2).
    if (found == index.end()) {
      return "the colour " + colour_name(&png.rgb[3 * i]) + " at (" + std::to_string(i % 320) + ", " +
             std::to_string(i / 320) + ") is not in picture A's palette, through which the game shows this picture";
    }
    picture.pixels[i] = found->second;
  }
  return "";
}

void game_to_png(const GamePicture& picture, const std::array<uint8_t, 768>& filePalette, PngPicture& png) {
  png.width = 320;
  png.height = 200;
  png.indexed = true;
  png.indices = picture.pixels;
  // Takes the 8-bit bytes stored in the file, not picture.dac, whose components have only 6 bits.
  png.palette.assign(filePalette.begin(), filePalette.end());
}

}  // namespace modding
