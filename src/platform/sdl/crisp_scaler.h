// The crisp enlargement done on the CPU, for hosts without a graphics card: the same two steps as
// on the card (each pixel repeated a whole number of times, then a smooth change to the final
// size), in one pass that blends only where two picture pixels meet; onto an enlargement already
// made, only where the picture changed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/realtime/column_runs.h"
#include "platform/realtime/layout.h"

namespace pc {

class CrispScaler {
 public:
  using Span = ColumnRuns::Span;
  using Runs = ColumnRuns;

  // Final size of the picture; the whole-pixel step uses `scale`.
  void set_size(int w, int h, IntegerScale scale);
  int width() const { return w_; }
  int height() const { return h_; }
  // `src`: 320 x 200 pixels 0xAARRGGBB; `dst`: height() rows of `pitch` bytes.
  void scale(const uint32_t* src, uint32_t* dst, int pitch) { scale_changes(src, nullptr, dst, pitch); }
  // The same where `dst` holds the enlargement of the picture `shown` already (null: nothing):
  // only the final pixels that depend on a picture pixel that differs from it are written (and
  // those between differences less than Runs::MERGE_GAP apart in a row). Returns the rectangle
  // around what was written (w 0: none).
  ScreenRect scale_changes(const uint32_t* src, const uint32_t* shown, uint32_t* dst, int pitch);
  // The same where the changed columns of each of the 200 picture rows are known (null: all).
  ScreenRect scale_runs(const uint32_t* src, const Runs* changed, uint32_t* dst, int pitch);

 private:
  // For each final column (or row): the two picture pixels it lies between, and the weight of the
  // second out of 256.
  struct Tap {
    int first, second;
    uint32_t weight;
  };
  static std::vector<Tap> taps(int pictureSize, int whole, int finalSize);
  // The final columns that depend on the picture columns of `span`, as [x0, x1).
  void final_columns(Span span, int& x0, int& x1) const;
  // Final columns x0..x1 - 1 of a picture row.
  void line(const uint32_t* srcRow, uint32_t* out, int x0, int x1) const;

  int w_ = 0, h_ = 0;
  // Each picture pixel's column repeated this many times, with no mixing (the final width a whole
  // multiple of 320); 0 when columns are mixed.
  int columnRepeat_ = 0;
  std::vector<Tap> columns_, rows_;
  // For each picture column c: the first final column whose second tap is c or later, and one
  // past the last whose first tap is before c (index c, 0..320).
  std::vector<int> finalFrom_, finalTo_;
  std::vector<uint32_t> lineA_, lineB_;
  std::vector<Runs> pairs_;  // picture rows r and r + 1's runs joined, for each r
};

// Mix of two opaque 0xAARRGGBB colours, `weight` (1..255) of 256 parts of the second, without
// a branch, so that a row of them is worked out several at a time.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
  const uint32_t g = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
  return 0xFF000000u | rb | g;
}

// Mix of two 0xAARRGGBB colours, `weight` of 256 parts of the second.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
  if (weight == 0 || a == b) return a;
  return blend(a, b, weight);
}

}  // namespace pc
