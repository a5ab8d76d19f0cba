/*
 * Integer arithmetic that fits a 4:3 picture into an area, then uses such a rectangle to map
 * points to driver coordinates and to pick whole-number texture scales.
 */
#include "platform/realtime/layout.h"

#include <algorithm>

namespace pc {

ScreenRect letterbox(int areaW, int areaH) {
  ScreenRect r;
  if (areaW <= 0 || areaH <= 0) return r;
  // Width from the height, or height from the width, whichever fits.
  if (static_cast<int64_t>(areaW) * 3 >= static_cast<int64_t>(areaH) * 4) {
    r.h = areaH;
    // Rounded to the nearest: a height of 200 gives 801 / 3 = 267.
    r.w = static_cast<int>((static_cast<int64_t>(areaH) * 4 + 1) / 3);
    if (r.w > areaW) r.w = areaW;
  } else {
    r.w = areaW;
    r.h = static_cast<int>((static_cast<int64_t>(areaW) * 3 + 2) / 4);
    if (r.h > areaH) r.h = areaH;
  }
  r.x = (areaW - r.w) / 2;
  r.y = (areaH - r.h) / 2;
  return r;
}

bool area_to_driver(const ScreenRect& picture, int ax, int ay, int& driverX, int& driverY) {
  if (picture.w <= 0 || picture.h <= 0) {
    driverX = 0, driverY = 0;
    return false;
  }
  const int64_t dx = static_cast<int64_t>(ax - picture.x) * 640 / picture.w;
  const int64_t dy = static_cast<int64_t>(ay - picture.y) * 200 / picture.h;
  // Tested on the area's own coordinates: one pixel left of a picture 960 wide, dx is -640 / 960,
  // which truncates to 0 and would pass for inside.
  const bool inside = ax >= picture.x && ay >= picture.y && ax < picture.x + picture.w && ay < picture.y + picture.h;
  driverX = static_cast<int>(std::clamp<int64_t>(dx, 0, 639));
  driverY = static_cast<int>(std::clamp<int64_t>(dy, 0, 199));
  return inside;
}

IntegerScale crisp_scale(const ScreenRect& picture, int maxTextureW, int maxTextureH) {
  IntegerScale s;
  s.x = std::max(1, (picture.w + 319) / 320);
  s.y = std::max(1, (picture.h + 199) / 200);
  // The limit rounds down where the wish rounds up; 0 or less means no limit.
  if (maxTextureW > 0) s.x = std::max(1, std::min(s.x, maxTextureW / 320));
  if (maxTextureH > 0) s.y = std::max(1, std::min(s.y, maxTextureH / 200));
  return s;
}

}  // namespace pc
