#include "platform/sdl/crisp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace pc {

std::vector<CrispScaler::Tap> CrispScaler::taps(int pictureSize, int whole, int finalSize) {
  std::vector<Tap> t(static_cast<size_t>(std::max(finalSize, 0)));
  const int enlarged = pictureSize * whole;
  for (int x = 0; x < finalSize; ++x) {
    // Centre of the final pixel on the enlarged picture, as a card's linear filter samples it.
    double u = (x + 0.5) * enlarged / finalSize - 0.5;
    u = std::clamp(u, 0.0, static_cast<double>(enlarged - 1));
    const int i0 = static_cast<int>(std::floor(u));
    const int i1 = std::min(i0 + 1, enlarged - 1);
    Tap& tap = t[static_cast<size_t>(x)];
    tap.first = i0 / whole;
    tap.second = i1 / whole;
    tap.weight = tap.first == tap.second ? 0 : static_cast<uint32_t>(std::lround((u - i0) * 256.0));
    if (tap.weight >= 256) {
      tap.first = tap.second;
      tap.weight = 0;
    }
  }
  return t;
}

void CrispScaler::set_size(int w, int h, IntegerScale scale) {
  if (w == w_ && h == h_ && !columns_.empty()) return;
  w_ = std::max(w, 0);
  h_ = std::max(h, 0);
  columns_ = taps(320, std::max(scale.x, 1), w_);
  rows_ = taps(200, std::max(scale.y, 1), h_);
  lineA_.assign(static_cast<size_t>(w_), 0);
  lineB_.assign(static_cast<size_t>(w_), 0);
}

void CrispScaler::line(const uint32_t* srcRow, uint32_t* out) const {
  for (int x = 0; x < w_; ++x) {
    const Tap& t = columns_[static_cast<size_t>(x)];
    out[x] = mix(srcRow[t.first], srcRow[t.second], t.weight);
  }
}

void CrispScaler::scale(const uint32_t* src, uint32_t* dst, int pitch) {
  int rowA = -1, rowB = -1;  // picture rows held in lineA_ and lineB_
  for (int y = 0; y < h_; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    auto* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * pitch);
    // The rows go down the picture, so two lines are enough.
    if (rowA != t.first) {
      if (rowB == t.first) {
        std::swap(lineA_, lineB_);
        std::swap(rowA, rowB);
      } else {
        line(src + t.first * 320, lineA_.data());
        rowA = t.first;
      }
    }
    if (t.weight == 0) {
      std::memcpy(out, lineA_.data(), static_cast<size_t>(w_) * 4);
      continue;
    }
    if (rowB != t.second) {
      line(src + t.second * 320, lineB_.data());
      rowB = t.second;
    }
    for (int x = 0; x < w_; ++x) out[x] = mix(lineA_[static_cast<size_t>(x)], lineB_[static_cast<size_t>(x)], t.weight);
  }
}

}  // namespace pc
