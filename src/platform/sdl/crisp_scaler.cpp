#include "platform/sdl/crisp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace pc {

namespace {

// A row of blends of opaque colours, worked out a byte at a time: each channel's mix fits in 16
// bits, so the compiler works out 16 of them at a time (the alpha byte of two opaque colours stays
// opaque). In groups of a fixed count, the rest one by one: the same values as blend().
void blend_row(const uint32_t* a, const uint32_t* b, uint32_t* out, int n, uint32_t weight) {
  const auto* x = reinterpret_cast<const uint8_t*>(a);
  const auto* y = reinterpret_cast<const uint8_t*>(b);
  auto* z = reinterpret_cast<uint8_t*>(out);
  const auto keep = static_cast<uint16_t>(256 - weight), w = static_cast<uint16_t>(weight);
  const size_t bytes = static_cast<size_t>(n) * 4;
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    uint8_t mixed[32];
    for (size_t k = 0; k < 32; ++k) mixed[k] = static_cast<uint8_t>((x[i + k] * keep + y[i + k] * w) >> 8);
    std::memcpy(z + i, mixed, 32);
  }
  for (size_t k = i / 4; k < static_cast<size_t>(n); ++k) out[k] = blend(a[k], b[k], weight);
}

}  // namespace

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
  const int repeat = w_ % 320 == 0 ? w_ / 320 : 0;
  columnRepeat_ = repeat;
  for (int x = 0; x < w_ && columnRepeat_; ++x) {
    const Tap& t = columns_[static_cast<size_t>(x)];
    if (t.weight != 0 || t.first != x / repeat) columnRepeat_ = 0;
  }
  lineA_.assign(static_cast<size_t>(w_), 0);
  lineB_.assign(static_cast<size_t>(w_), 0);
}

void CrispScaler::line(const uint32_t* srcRow, uint32_t* out) const {
  if (columnRepeat_ > 0) {
    for (int x = 0; x < 320; ++x, out += columnRepeat_) std::fill_n(out, columnRepeat_, srcRow[x]);
    return;
  }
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
    blend_row(lineA_.data(), lineB_.data(), out, w_, t.weight);
  }
}

}  // namespace pc
