// The mouse driver interface: INT 33h functions 0 to 4 through the shared register blocks.
#include "input/mouse.h"

#include "platform/pc.h"

namespace {

void mouse_call(uint16_t function) {
  pc::regsIn.ax = function;
  pc::int86(pc::INT_MOUSE, &pc::regsIn, &pc::regsOut);
}

int16_t sign_of(int16_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

int16_t mouse_reset() {
  mouse_call(pc::MOUSE_RESET);
  return pc::regsOut.ax != 0 ? 1 : 0;
}

void mouse_show() { mouse_call(pc::MOUSE_SHOW); }

void mouse_hide() { mouse_call(pc::MOUSE_HIDE); }

namespace {
uint32_t statusReads = 0;
}  // namespace

void mouse_status() {
  ++statusReads;
  mouse_call(pc::MOUSE_STATUS);
}

uint32_t mouse_status_reads() { return statusReads; }

void mouse_glide_to(int16_t x, int16_t y) {
  mouse_status();
  int16_t px = static_cast<int16_t>(pc::regsOut.cx);
  int16_t py = static_cast<int16_t>(pc::regsOut.dx);
  const int16_t tx = static_cast<int16_t>(2 * x);
  const int16_t dx = static_cast<int16_t>(tx - px);
  const int16_t dy = static_cast<int16_t>(y - py);
  const int16_t sx = sign_of(dx);
  const int16_t sy = sign_of(dy);
  const int16_t ax = static_cast<int16_t>(dx < 0 ? -dx : dx);
  const int16_t ay = static_cast<int16_t>(dy < 0 ? -dy : dy);
  int16_t ex = 0;
  int16_t ey = 0;
  // The minor axis takes at most its own distance in steps: on an exact diagonal the error sum
  // would otherwise step once more and leave the pointer one row past the target.
  if (ax >= ay) {
    for (int32_t n = 0; n <= ax; ++n) {
      ey = static_cast<int16_t>(ey + ay);
      if (ey >= ax) {
        ey = static_cast<int16_t>(ey - ax);
        if (py != y) py = static_cast<int16_t>(py + sy);
      }
      pc::regsIn.cx = static_cast<uint16_t>(px);
      pc::regsIn.dx = static_cast<uint16_t>(py);
      mouse_call(pc::MOUSE_SET_POSITION);
      px = static_cast<int16_t>(px + sx);
    }
  } else {
    for (int32_t n = 0; n <= ay; ++n) {
      ex = static_cast<int16_t>(ex + ax);
      if (ex >= ay) {
        ex = static_cast<int16_t>(ex - ay);
        if (px != tx) px = static_cast<int16_t>(px + sx);
      }
      pc::regsIn.cx = static_cast<uint16_t>(px);
      pc::regsIn.dx = static_cast<uint16_t>(py);
      mouse_call(pc::MOUSE_SET_POSITION);
      py = static_cast<int16_t>(py + sy);
    }
  }
}
