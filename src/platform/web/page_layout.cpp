/*
 * Fits the picture into the page's area and turns page positions into the driver's, both through
 * the same letterbox, so that a press lands where the picture is shown.
 */
#include "platform/web/page_layout.h"

#include <cmath>

namespace pc {

CanvasPlace place_canvas(const PageArea& area) {
  CanvasPlace place;
  place.css = letterbox(area.w, area.h);
  // A zero, negative, infinite or NaN ratio counts as 1.
  const double ratio = std::isfinite(area.pixelRatio) && area.pixelRatio > 0 ? area.pixelRatio : 1.0;
  ScreenRect device = place.css;
  device.w = static_cast<int>(std::lround(std::fmin(place.css.w * ratio, LARGEST_CANVAS)));
  device.h = static_cast<int>(std::lround(std::fmin(place.css.h * ratio, LARGEST_CANVAS)));
  const IntegerScale whole = crisp_scale(device, LARGEST_CANVAS, LARGEST_CANVAS);
  place.canvasW = 320 * whole.x;
  place.canvasH = 200 * whole.y;
  return place;
}

bool page_to_driver(const PageArea& area, int clientX, int clientY, int& driverX, int& driverY) {
  // The letterbox is given only the area's size, so the area's corner comes off first: clientX 110
  // with area.x 10 gives 100.
  return area_to_driver(letterbox(area.w, area.h), clientX - area.x, clientY - area.y, driverX, driverY);
}

}  // namespace pc
