// The rescale behind the exports RunRescale_Byte and RunRescale_Single: the
// forms of both rescales, the store rules, the tap table entry and the
// table of kernels per SIMD level.
//
// The plain forms (rescale_plain.cpp) follow the two-pass scheme, one
// sampler call per output value; the fast forms (rescale_run.cpp) are tested
// against them. The fast forms give the same bits, the same reports and the
// same state of `target` at every report; `level` chooses their kernels (the
// exports pass DetectSimdLevel()).
//
// Every kernel set gives the same bits: each output value is the sum of its
// table's terms, weight x sample in tap order, added onto +0.0, then the
// store rule; only how many values are worked on at once differs.
//
// The words of this library, used the same way in its code and tests:
//   element       one channel of one pixel (a byte or a float); a row of w
//                 pixels has 3w elements.
//   row pass      every source row resampled to the new width, into the
//                 intermediate; column pass: every column of the
//                 intermediate resampled to the new height, into `target`.
//   intermediate  the image between the passes, sourceHeight x targetWidth;
//                 the fast forms keep only its read rows (those the column
//                 taps read) as lines.
//   line          one row held in working memory: an intermediate row, a
//                 row of running sums, a slot of a ring.
//   tap table     one entry (CubicTap) per output position of a pass: an
//                 interior entry's weights, or a border entry (the sample
//                 itself) or an outside entry (+0.0).
//   store rule    how a resampled value becomes a stored element (StoreByte,
//                 StoreRadiance), in both passes.
//   chunk         the source rows a row source hands over at once: the
//                 caller's whole buffer, or up to kChunkRows rows read from
//                 the radiance file.
//   block         up to kBlockRows source rows the row pass works on
//                 together (one row per lane in the AVX2 kernel).
//   report block  the columns the column pass completes between two
//                 reports.
//   piece         a stretch of one output row's elements that the column
//                 pass works on at a time: a report block's width, in the
//                 byte pass at most kColumnPiece elements.
//   run           one vector's kLanes consecutive elements of a piece.
//   ring          a few lines reused in turn: the kRingLines intermediate
//                 lines of a rescale without a callback, and the byte
//                 column pass's kColumnRing converted pieces.
//   running sums  the column sums a radiance reduction keeps instead of its
//                 intermediate (running_sums.h).
//
// The forms of the rescale, each with one name in code, tests, fuzzers and
// docs (the merge has the same four, merge/merge.h):
//   plain form    rescale_plain.cpp: RescaleBytesPlain, RescaleRadiancePlain,
//                 one sampler call per output value; what the fast forms
//                 must reproduce to the bit.
//   fast form     RescaleBytes, RescaleRadiance (rescale_run.cpp): the tap
//                 tables and the kernels of one SIMD level; the exports'.
//   kernels       the inner loops of the fast form, one set per level
//                 (RescaleKernels), written once in kernels.h over a vector
//                 type: the scalar kernels (kernels_scalar.cpp, one value at
//                 a time) and the vector kernels (kernels_sse2.cpp,
//                 kernels_avx2.cpp, kernels_neon.cpp).
//   the fuzzers' independent reference
//                 fuzz/reference_rescale.cpp: the rescale written again,
//                 apart from the library, for the fuzzers alone. "Reference"
//                 names nothing else.
//
// This header holds plain data, declarations and functions of internal
// linkage only: the AVX2 kernels include it, and an inline function compiled
// there could be picked by the linker for callers on any CPU.
#ifndef QUORVEL_RESCALE_RESCALE_H
#define QUORVEL_RESCALE_RESCALE_H

#include <cstdint>

#include "common/simd.h"
#include "quorvel/quorvel_common.h"

namespace quorvel {

void RescaleBytesPlain(float cubicParameter, const uint8_t* source,
                       uint8_t* target, int32_t sourceWidth,
                       int32_t sourceHeight, int32_t targetWidth,
                       int32_t targetHeight, ProgressCallback progress);

void RescaleRadiancePlain(float cubicParameter, const char* sourcePath,
                          float* target, int32_t sourceWidth,
                          int32_t sourceHeight, int32_t targetWidth,
                          int32_t targetHeight, ProgressCallback progress);

void RescaleBytes(float cubicParameter, const uint8_t* source, uint8_t* target,
                  int32_t sourceWidth, int32_t sourceHeight,
                  int32_t targetWidth, int32_t targetHeight,
                  ProgressCallback progress, SimdLevel level);

void RescaleRadiance(float cubicParameter, const char* sourcePath,
                     float* target, int32_t sourceWidth, int32_t sourceHeight,
                     int32_t targetWidth, int32_t targetHeight,
                     ProgressCallback progress, SimdLevel level);

// The coefficient record of Keys' kernel with parameter a, derived once per
// call; every factor the sampler multiplies by.
struct CubicCoefficients {
  float a;             // factor of d^3, 1 <= d < 2
  float aPlus3;        // a + 3: factor of d^2 (subtracted), d < 1
  float aPlus2;        // a + 2: factor of d^3, d < 1
  float aTimesMinus4;  // -4a: constant term, 1 <= d < 2
  float aTimes8;       // 8a: factor of d, 1 <= d < 2
  float aTimes5;       // 5a: factor of d^2 (subtracted), 1 <= d < 2
};

static inline bool IsReportStep(int64_t step, int32_t progressInterval) {
  return step % progressInterval == 0;
}

// How a resampled value becomes a stored element, in both passes.
// 8-bit: clamp to 0..kByteMax and truncate (no rounding); NaN and negatives
// give 0.
constexpr float kByteMax = 255.0f;
static inline uint8_t StoreByte(float v) {
  if (v > kByteMax) return 255;
  if (v >= 0.0f) return static_cast<uint8_t>(static_cast<int32_t>(v));
  return 0;
}

// Float: kept when at least 0.0 (so -0.0 and +infinity stay as they are),
// anything else, NaN included, becomes +0.0. No upper bound.
static inline float StoreRadiance(float v) { return v >= 0.0f ? v : 0.0f; }

// Per-call tables of the sampler's taps, one entry per output position.
//
// A rescale samples every row (or column) at the same positions, so the
// sampler's decisions and weights are worked out once per call and applied
// to every line. The table is built with the sampler's own arithmetic
// (cubic.cpp); the kernels that apply it add the terms onto +0.0 in tap
// order, so the result is the sampler's to the bit.

// `count` for positions that are not interior.
constexpr int32_t kBorderTap = -1;   // the result is sample[first] unchanged
constexpr int32_t kOutsideTap = -2;  // the result is +0.0

struct CubicTap {
  // Interior: index of the first contributing sample; border: the sample.
  int32_t first;
  // Interior: how many samples contribute (first .. first + count - 1, in
  // this order); taps at distance 2 or more are not in the table at all.
  int32_t count;
  float weights[5];
  float unused;  // keeps entries 32 bytes apart
};

// Floats written past the last pixel of a row by the row kernels, and read
// past the last source pixel: buffers carry this much slack.
constexpr int64_t kRowSlack = 4;

// The rescale with reports takes source rows in blocks of this many: the
// vector row pass works across the rows of a block, one row per lane.
constexpr int32_t kBlockRows = 8;
// The most rows of one chunk the radiance rescales read from their file at
// a time: enough that the rows a reduction makes (three in four, say) still
// fill whole blocks.
constexpr int32_t kChunkRows = 4 * kBlockRows;
// Source pixels the vector row-block kernel holds turned across at a time
// (with the eight rows, 24 KiB of floats: it stays in the first-level cache).
constexpr int64_t kBlockWindowPixels = 256;
// The byte column pass converts pieces of this many elements of up to
// kColumnRing intermediate lines at a time.
constexpr int64_t kColumnPiece = 512;
constexpr int32_t kColumnRing = 8;

// Floats of scratch the row-block and byte column kernels need for source
// rows of `sourceElements` elements.
int64_t KernelScratchFloats(int64_t sourceElements);

// The inner loops of both rescales, one set per SIMD level.
struct RescaleKernels {
  // Row pass over a block: rows[0 .. kBlockRows-1] are source rows of
  // `sourceElements` elements (3 per pixel; floats followed by kRowSlack
  // readable floats), out[0 .. rowCount-1] the intermediate rows they make
  // (rowCount <= kBlockRows; rows[r] for r >= rowCount must be readable but
  // make nothing). Row r gets exactly what the row pass over it alone gives
  // it, and nothing outside those rows' `outputs` pixels plus kRowSlack
  // elements past each is written; the rows are written in order, so the
  // slack may be the start of the next. `scratch` holds
  // KernelScratchFloats(sourceElements) floats.
  void (*rowBlockBytes)(const uint8_t* const* rows, int32_t rowCount,
                        int64_t sourceElements, const CubicTap* taps,
                        int64_t outputs, uint8_t* const* out, float* scratch);
  void (*rowBlockFloats)(const float* const* rows, int32_t rowCount,
                         int64_t sourceElements, const CubicTap* taps,
                         int64_t outputs, float* const* out, float* scratch);
  // Column pass over elements begin .. end-1 of every output row r in
  // 0 .. rows-1: target[r * stride + e] from intermediate[k * stride + e]
  // with the taps of rows[r], by the store rule. The byte form converts
  // each intermediate row's piece once, into a ring in `scratch`
  // (KernelScratchFloats floats), however many output rows it feeds.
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
  // Terms of `length` column sums: sums[e] = (first ? +0.0 : sums[e]) +
  // weights[k] x lines[k][e] for k = 0 .. terms-1 in order (terms <= 5),
  // by the store rule when `last`.
  void (*accumulateFloats)(const float* const* lines, const float* weights, int32_t terms,
                           int64_t length, bool first, bool last, float* sums);
};

RescaleKernels RescaleKernels_Scalar();  // kernels_scalar.cpp
RescaleKernels RescaleKernels_Sse2();    // kernels_sse2.cpp
RescaleKernels RescaleKernels_Avx2();    // kernels_avx2.cpp
RescaleKernels RescaleKernels_Neon();    // kernels_neon.cpp

// The set for `level`, or for the best level below it that this CPU runs.
RescaleKernels RescaleKernelsFor(SimdLevel level);

}  // namespace quorvel

#endif
