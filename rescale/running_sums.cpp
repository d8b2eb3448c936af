/*
 * Folds blocks of rows into one float line per result row, then rewrites the tap table to address
 * those lines. Blocks must arrive in ascending order without gaps, and the rewrite must wait for
 * the last one because it overwrites the taps.
 */
#include "rescale/running_sums.h"

#include <cstring>

#include "rescale/rescale_setup.h"

namespace quorvel {

bool KeepsRunningSums(int64_t targetHeight, int64_t readRows) {
  // In integers, the 55 % limit is exact: with 100 rows read, 55 result rows pass (1100 <= 1100)
  // and 56 do not.
  return 20 * targetHeight <= 11 * readRows;
}

void AddBlockToSums(const RescaleKernels& kernels, const CubicTap* column,
                    int64_t targetHeight, int64_t n, int32_t count,
                    const float* const* lines, int64_t length, float* sums,
                    int64_t* lowest) {
  for (; *lowest < targetHeight; ++*lowest) {
    int64_t first = 0, last = -1;
    if (RowsOfTap(column[*lowest], &first, &last) && last >= n) break;
  }
  const int64_t blockLast = n + count - 1;
  for (int64_t r = *lowest; r < targetHeight; ++r) {
    const CubicTap& tap = column[r];
    int64_t first = 0, last = -1;
    if (!RowsOfTap(tap, &first, &last) || n > last) continue;
    // First taps never move backwards, so later rows start past this block too.
    if (first > blockLast) break;
    float* sum = sums + r * length;
    if (tap.count == kBorderTap) {
      std::memcpy(sum, lines[first - n], static_cast<size_t>(length) * sizeof(float));
      continue;
    }
    // Taps from..to of this entry lie in the block.
    const int64_t from = first > n ? first : n;
    const int64_t to = last < blockLast ? last : blockLast;
    // For taps 3..7, block 0..3 adds weight 0 and starts the sum; block 4..7 adds weights 1..4 and
    // finishes it.
    kernels.accumulateFloats(lines + (from - n), tap.weights + (from - first),
                             static_cast<int32_t>(to - from + 1), length, from == first,
                             to == last, sum);
  }
}

void SumsAsRows(CubicTap* column, int64_t targetHeight) {
  for (int64_t r = 0; r < targetHeight; ++r) {
    int64_t first = 0, last = -1;
    if (!RowsOfTap(column[r], &first, &last)) continue;
    column[r].first = static_cast<int32_t>(r);
    column[r].count = kBorderTap;
  }
}

}  // namespace quorvel
