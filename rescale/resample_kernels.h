// The inner loops of both resizes, one set per instruction-set level.
//
// Every set gives the same bits: each output value is the sum of its
// table's terms, weight x sample in tap order, added onto +0.0, then the
// store rule; only how many values are worked on at once differs.
//
// Plain data and declarations only (see tap_table.h).
#ifndef QUORVEL_RESCALE_RESAMPLE_KERNELS_H
#define QUORVEL_RESCALE_RESAMPLE_KERNELS_H

#include <cstdint>

#include "rescale/tap_table.h"

namespace quorvel {

// Floats written past the last pixel of a row by the row kernels, and read
// past the last source pixel: buffers carry this much slack.
constexpr int64_t kRowSlack = 4;

struct ResampleKernels {
  // values[0 .. count-1] = bytes[0 .. count-1], converted exactly.
  void (*bytesToFloats)(const uint8_t* bytes, int64_t count, float* values);
  // Row pass over one row: `row` holds the source pixels' interleaved floats
  // (3 per pixel) plus kRowSlack readable floats; for every output pixel j,
  // out[3j .. 3j+2] gets the three samples of taps[j] by the store rule. May
  // write up to kRowSlack elements past out[3 * outputs - 1].
  void (*rowBytes)(const float* row, const CubicTap* taps, int64_t outputs,
                   uint8_t* out);
  void (*rowFloats)(const float* row, const CubicTap* taps, int64_t outputs,
                    float* out);
  // Column pass over elements begin .. end-1 of every output row r in
  // 0 .. rows-1: target[r * stride + e] from intermediate[k * stride + e]
  // with the taps of rows[r], by the store rule.
  void (*columnBytes)(const uint8_t* intermediate, int64_t stride,
                      const CubicTap* taps, int64_t rows, int64_t begin,
                      int64_t end, uint8_t* target);
  void (*columnFloats)(const float* intermediate, int64_t stride,
                       const CubicTap* taps, int64_t rows, int64_t begin,
                       int64_t end, float* target);
  // One output row of `length` elements from the rows of its taps: rows[k]
  // holds tap k's row (tap.first + k); for a border entry rows[0] holds row
  // tap.first.
  void (*combineBytes)(const uint8_t* const* rows, const CubicTap& tap,
                       int64_t length, uint8_t* out);
  void (*combineFloats)(const float* const* rows, const CubicTap& tap,
                        int64_t length, float* out);
};

ResampleKernels ScalarKernels();
ResampleKernels Sse2Kernels();
ResampleKernels Avx2Kernels();

}  // namespace quorvel

#endif
