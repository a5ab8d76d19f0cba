// Where the 320 x 200 picture goes in a window of any size, and back for the mouse.
#pragma once

#include <cstdint>

namespace pc {

struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The largest 4:3 rectangle centred in an area (a VGA monitor showed 320 x 200 at 4:3: each pixel
// 1.2 times as tall as wide); black bars fill the rest.
ScreenRect letterbox(int areaW, int areaH);

// Driver position (x 0..639, y 0..199) of a point in the area; points on the bars go to the nearest
// edge. Returns whether the point lies on the picture.
bool area_to_driver(const ScreenRect& picture, int ax, int ay, int& driverX, int& driverY);

// Whole-pixel scale factors for the crisp first step: the smallest integers that make the picture
// at least as large as the final rectangle in each direction (so that the smooth second step only
// shrinks a little), limited to what a texture can hold.
struct IntegerScale {
  int x = 1, y = 1;
};
IntegerScale crisp_scale(const ScreenRect& picture, int maxTextureW, int maxTextureH);

}  // namespace pc
