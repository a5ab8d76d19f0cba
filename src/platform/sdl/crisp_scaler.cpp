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

// Picture columns c0..c1 - 1 of a row, each repeated `N` times.
template <int N>
void repeat_columns(const uint32_t* srcRow, uint32_t* out, int c0, int c1) {
  for (int c = c0; c < c1; ++c) {
    for (int k = 0; k < N; ++k) out[c * N + k] = srcRow[c];
  }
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
  finalFrom_.assign(321, w_);
  finalTo_.assign(321, 0);
  for (int x = w_ - 1; x >= 0; --x) {
    for (int c = 0; c <= columns_[static_cast<size_t>(x)].second; ++c) finalFrom_[static_cast<size_t>(c)] = x;
  }
  for (int x = 0; x < w_; ++x) {
    for (int c = columns_[static_cast<size_t>(x)].first + 1; c <= 320; ++c) finalTo_[static_cast<size_t>(c)] = x + 1;
  }
  lineA_.assign(static_cast<size_t>(w_), 0);
  lineB_.assign(static_cast<size_t>(w_), 0);
}

void CrispScaler::final_columns(Span span, int& x0, int& x1) const {
  x0 = span.lo < span.hi ? finalFrom_[static_cast<size_t>(span.lo)] : 0;
  x1 = span.lo < span.hi ? finalTo_[static_cast<size_t>(span.hi)] : 0;
}

void CrispScaler::line(const uint32_t* srcRow, uint32_t* out, int x0, int x1) const {
  // x0 and x1 are then whole multiples of the repeat; the window's usual sizes repeat each
  // column a known number of times, which the compiler unrolls.
  switch (columnRepeat_) {
    case 0: break;
    case 2: return repeat_columns<2>(srcRow, out, x0 / 2, x1 / 2);
    case 3: return repeat_columns<3>(srcRow, out, x0 / 3, x1 / 3);
    case 4: return repeat_columns<4>(srcRow, out, x0 / 4, x1 / 4);
    default:
      for (int c = x0 / columnRepeat_; c < x1 / columnRepeat_; ++c) {
        std::fill_n(out + c * columnRepeat_, columnRepeat_, srcRow[c]);
      }
      return;
  }
  for (int x = x0; x < x1; ++x) {
    const Tap& t = columns_[static_cast<size_t>(x)];
    out[x] = mix(srcRow[t.first], srcRow[t.second], t.weight);
  }
}

namespace {

using Runs = CrispScaler::Runs;
using Span = CrispScaler::Span;

// The first column from `x` on where a picture row differs from the same row shown (320: none),
// eight columns at a time where they are alike.
int next_difference(const uint32_t* row, const uint32_t* shown, int x) {
  for (; x + 8 <= 320; x += 8) {
    uint32_t differs = 0;
    for (int k = 0; k < 8; ++k) differs |= row[x + k] ^ shown[x + k];
    if (differs) break;
  }
  while (x < 320 && row[x] == shown[x]) ++x;
  return x;
}

// The columns of a picture row that differ from the same row shown, as runs.
void changed_runs(const uint32_t* row, const uint32_t* shown, Runs& runs) {
  runs.count = 0;
  for (int x = next_difference(row, shown, 0); x < 320; x = next_difference(row, shown, x + 1)) runs.add(x, x);
}

// The columns of both sets of runs, as runs again (joined where less than MERGE_GAP apart, as
// within a row, so that there are never more than Runs::MOST).
Runs join(const Runs& a, const Runs& b) {
  Runs out;
  int i = 0, j = 0;
  while (i < a.count || j < b.count) {
    const bool fromA = j == b.count || (i < a.count && a.spans[i].lo <= b.spans[j].lo);
    const Span next = fromA ? a.spans[i++] : b.spans[j++];
    if (out.count > 0 && next.lo < out.spans[out.count - 1].hi + Runs::MERGE_GAP) {
      out.spans[out.count - 1].hi = std::max(out.spans[out.count - 1].hi, next.hi);
    } else {
      out.spans[out.count++] = next;
    }
  }
  return out;
}

}  // namespace

ScreenRect CrispScaler::scale_changes(const uint32_t* src, const uint32_t* shown, uint32_t* dst, int pitch) {
  if (!shown) return scale_runs(src, nullptr, dst, pitch);
  Runs changed[200];
  for (int r = 0; r < 200; ++r) changed_runs(src + r * 320, shown + r * 320, changed[r]);
  return scale_runs(src, changed, dst, pitch);
}

ScreenRect CrispScaler::scale_runs(const uint32_t* src, const Runs* changed, uint32_t* dst, int pitch) {
  Runs all;
  all.whole();
  const auto runs_of = [&](int r) -> const Runs& { return changed ? changed[r] : all; };
  // Each two neighbouring rows' runs joined, once: a final row that mixes them draws that join.
  pairs_.resize(199);
  for (int r = 0; r < 199; ++r) pairs_[static_cast<size_t>(r)] = join(runs_of(r), runs_of(r + 1));
  // A picture row's line is worked out over what every final row that mixes it with a neighbour
  // needs (the joins of both its pairs), so that it serves all of them.
  const auto load = [&](std::vector<uint32_t>& into, int r) {
    const Runs runs = r == 0     ? pairs_.front()
                      : r == 199 ? pairs_.back()
                                 : join(pairs_[static_cast<size_t>(r - 1)], pairs_[static_cast<size_t>(r)]);
    for (int i = 0; i < runs.count; ++i) {
      int x0, x1;
      final_columns(runs.spans[i], x0, x1);
      line(src + r * 320, into.data(), x0, x1);
    }
  };
  int top = h_, bottom = 0, left = w_, right = 0;
  int rowA = -1, rowB = -1;  // picture rows held in lineA_ and lineB_
  for (int y = 0; y < h_; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    if (runs_of(t.first).count == 0 && runs_of(t.second).count == 0) continue;
    // The two rows mixed are neighbours.
    const Runs& runs = t.first == t.second ? runs_of(t.first) : pairs_[static_cast<size_t>(t.first)];
    auto* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * pitch);
    // The rows go down the picture, so two lines are enough.
    if (rowA != t.first) {
      if (rowB == t.first) {
        std::swap(lineA_, lineB_);
        std::swap(rowA, rowB);
      } else {
        load(lineA_, t.first);
        rowA = t.first;
      }
    }
    if (t.weight != 0 && rowB != t.second) {
      load(lineB_, t.second);
      rowB = t.second;
    }
    top = std::min(top, y);
    bottom = y + 1;
    for (int i = 0; i < runs.count; ++i) {
      int x0, x1;
      final_columns(runs.spans[i], x0, x1);
      left = std::min(left, x0);
      right = std::max(right, x1);
      if (t.weight == 0) {
        std::memcpy(out + x0, lineA_.data() + x0, static_cast<size_t>(x1 - x0) * 4);
      } else {
        blend_row(lineA_.data() + x0, lineB_.data() + x0, out + x0, x1 - x0, t.weight);
      }
    }
  }
  if (top >= bottom) return {};
  return {left, top, right - left, bottom - top};
}

}  // namespace pc
