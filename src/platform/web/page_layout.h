// Where the 320 x 200 picture goes in the page, and back for the mouse.
//
// The page gives an area (CSS pixels, from the viewport's top left) and how many device pixels
// make a CSS pixel. The picture is letterboxed in the area at 4:3; its canvas holds the picture
// enlarged by whole pixels (nearest neighbour) to at least its size on the screen in device
// pixels, and the browser shrinks that smoothly to its place: crisp pixels of equal size.
#pragma once

#include "platform/realtime/layout.h"

namespace pc {

struct PageArea {
  int x = 0, y = 0, w = 0, h = 0;
  double pixelRatio = 1.0;
};

struct CanvasPlace {
  ScreenRect css;               // the canvas in the area, CSS pixels
  int canvasW = 0, canvasH = 0;  // the canvas's own pixels
  bool operator==(const CanvasPlace&) const = default;
};

// Largest canvas side asked of a browser.
constexpr int LARGEST_CANVAS = 8192;

CanvasPlace place_canvas(const PageArea& area);

// Driver position (x 0..639, y 0..199) of a point of the viewport (CSS pixels); points off the
// picture go to its nearest edge. Returns whether the point lies on the picture.
bool page_to_driver(const PageArea& area, int clientX, int clientY, int& driverX, int& driverY);

}  // namespace pc
