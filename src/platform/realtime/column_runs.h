// The changed columns of one row of the picture, left to right, as runs: changes closer together
// than MERGE_GAP columns are one run, as a few columns redrawn in vain cost less than another run.
#pragma once

namespace pc {

struct ColumnRuns {
  // Picture columns lo..hi - 1.
  struct Span {
    int lo = 0, hi = 0;
  };
  static constexpr int MERGE_GAP = 16;
  // Runs after the first begin at least MERGE_GAP columns past the one before: no more than this
  // many fit in a row of 320.
  static constexpr int MOST = 320 / (MERGE_GAP + 1) + 1;

  int count = 0;
  Span spans[MOST];

  // Adds changed columns first..last, which lie right of every column added before.
  void add(int first, int last) {
    if (count > 0 && first < spans[count - 1].hi + MERGE_GAP) {
      spans[count - 1].hi = last + 1;
    } else {
      spans[count++] = {first, last + 1};
    }
  }
  // The whole row, 320 columns.
  void whole() {
    count = 1;
    spans[0] = {0, 320};
  }
};

}  // namespace pc
