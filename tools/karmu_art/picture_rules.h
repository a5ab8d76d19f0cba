// What the game needs of a picture made in a paint program, and the picture turned into the
// game's own form: pixels and a palette of 6-bit components.
//
// - Every picture is 320 x 200.
// - A (the machine) and E (the intro) bring their own palettes and are indexed PNGs, so that the
//   palette entries the game rewrites keep their pixels: the lamps of A (240..244 brightened by 19
//   when a win blinks, 248..253 by 15) and the colour flow of E (223..254). A lamp must be able to
//   brighten: at least one of its components below 63 minus what is added.
// - B, C, D and F are shown through A's palette: indexed or true-colour, each pixel's colour must
//   be one of A's; an indexed pixel keeps its index when that entry of A has its colour.
#pragma once

#include <string>

#include "karmu_art/game_pictures.h"
#include "karmu_art/png_pictures.h"

namespace modding {

// A's or E's picture. "" when it is one the game can use, else what is wrong.
std::string own_palette_picture(char letter, const PngPicture& png, GamePicture& picture);

// B's, C's, D's or F's picture through A's palette.
std::string machine_palette_picture(const PngPicture& png, const GamePicture& a, GamePicture& picture);

// The game's picture as an indexed PNG's pixels and palette: the palette stored in the file.
void game_to_png(const GamePicture& picture, const std::array<uint8_t, 768>& filePalette, PngPicture& png);

}  // namespace modding
