// The few intermediate rows a resize without reports keeps at a time.
//
// Without a progress callback nothing between the start and the end of a
// call can be observed, so the two passes are interleaved: each output row
// is made as soon as the rows of its taps are resampled, and only the last
// kRingRows of them are kept. The values are the two-pass values: the same
// tables, kernels and store rules, applied in another order.
//
// The rows an output row needs only move forward: its first tap never lies
// before the first tap of the row above it (positions grow, and tap
// indices convert to float in increasing order), and it needs at most five
// consecutive rows. So rows skipped once are never needed again, and a row
// lives in slot (row mod kRingRows) until a row five further on replaces it.
#ifndef QUORVEL_RESCALE_ROW_RING_H
#define QUORVEL_RESCALE_ROW_RING_H

#include <cstdint>

#include "rescale/tap_table.h"

namespace quorvel {

constexpr int32_t kRingRows = 5;

// The source rows [*first, *last] that `tap` reads; false when it reads none.
inline bool RowsOfTap(const CubicTap& tap, int64_t* first, int64_t* last) {
  if (tap.count == kBorderTap) {
    *first = *last = tap.first;
    return true;
  }
  if (tap.count <= 0) return false;
  *first = tap.first;
  *last = static_cast<int64_t>(tap.first) + tap.count - 1;
  return true;
}

}  // namespace quorvel

#endif
