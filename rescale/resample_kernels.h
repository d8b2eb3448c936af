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

// The row pass takes source rows in blocks of this many: the vector form
// works across the rows of a block, one row per lane.
constexpr int32_t kBlockRows = 8;
// Rows the radiance resize reads from its file at a time: enough that the
// rows a reduction makes (three in four, say) still fill whole blocks.
constexpr int32_t kReadRows = 4 * kBlockRows;
// Source pixels the vector row-block kernel holds turned across at a time
// (with the eight rows, 24 KiB of floats: it stays in the first-level cache).
constexpr int64_t kBlockWindowPixels = 256;

// Floats of scratch a row-block kernel needs for rows of `sourceElements`.
int64_t RowBlockScratchFloats(int64_t sourceElements);

// The byte column pass converts pieces of this many elements of up to
// kColumnRing intermediate rows at a time.
constexpr int64_t kColumnPiece = 512;
constexpr int32_t kColumnRing = 8;
constexpr int64_t ColumnScratchFloats() { return kColumnPiece * kColumnRing; }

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
  // Row pass over a block: rows[0 .. kBlockRows-1] are source rows of
  // `sourceElements` elements (3 per pixel; floats followed by kRowSlack
  // readable floats), out[0 .. rowCount-1] the intermediate rows they make
  // (rowCount <= kBlockRows; rows[r] for r >= rowCount must be readable but
  // make nothing). Row r gets exactly what rowBytes / rowFloats would give
  // it, and nothing outside those rows' targetWidth * 3 elements plus
  // kRowSlack past the last one is written. `scratch` holds
  // RowBlockScratchFloats(sourceElements) floats.
  void (*rowBlockBytes)(const uint8_t* const* rows, int32_t rowCount,
                        int64_t sourceElements, const CubicTap* taps,
                        int64_t outputs, uint8_t* const* out, float* scratch);
  void (*rowBlockFloats)(const float* const* rows, int32_t rowCount,
                         int64_t sourceElements, const CubicTap* taps,
                         int64_t outputs, float* const* out, float* scratch);
  // Column pass over elements begin .. end-1 of every output row r in
  // 0 .. rows-1: target[r * stride + e] from intermediate[k * stride + e]
  // with the taps of rows[r], by the store rule.
  // The byte form converts each intermediate row's piece once, into a
  // ring in `scratch` (ColumnScratchFloats() floats), however many output
  // rows it feeds.
  void (*columnBytes)(const uint8_t* intermediate, int64_t stride,
                      const CubicTap* taps, int64_t rows, int64_t begin,
                      int64_t end, uint8_t* target, float* scratch);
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
