// The rescale behind the exports RunRescale_Byte and RunRescale_Single: the
// per-call set-up, the tap tables and the table of kernels per SIMD level.
//
// The plain forms (rescale_reference.cpp) follow the two-pass scheme, one
// sampler call per output value; they stay as the reference that the fast
// forms (rescale_run.cpp) are tested against. The fast forms give the same
// bits, the same reports and the same state of `target` at every report;
// `level` chooses their kernels (the exports pass DetectSimdLevel()).
//
// Every kernel set gives the same bits: each output value is the sum of its
// table's terms, weight x sample in tap order, added onto +0.0, then the
// store rule; only how many values are worked on at once differs.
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

// Per-call values that both rescales derive before any other work.
struct RescaleSetup {
  CubicCoefficients coefficients;
  float stepX;  // sourceWidth / targetWidth; unused when targetWidth is 0
  float stepY;  // sourceHeight / targetHeight; unused when targetHeight is 0
  int32_t progressTotal;     // max(100, sourceWidth + sourceHeight)
  int32_t progressInterval;  // progressTotal / 100
  // Widened, so that every product and offset is 64-bit; each fits in 32.
  int64_t sourceWidth;
  int64_t sourceHeight;
  int64_t targetWidth;
  int64_t targetHeight;
};

// Derives the coefficient record, the steps and the progress values. False
// when the call must do nothing at all: a null source (buffer or path) or
// target, a negative size, or step numbers (sourceWidth + sourceHeight for
// the total, sourceHeight + targetWidth for the last column) that do not fit
// in the signed 32-bit range.
bool PrepareRescale(const void* source, const void* target, float cubicParameter,
                    int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                    int32_t targetHeight, RescaleSetup* setup);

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
// Rows the radiance rescale with reports reads from its file at a time:
// enough that the rows a reduction makes (three in four, say) still fill
// whole blocks.
constexpr int32_t kReadRows = 4 * kBlockRows;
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

RescaleKernels ScalarRescaleKernels();  // kernels_scalar.cpp
RescaleKernels Sse2RescaleKernels();    // kernels_sse2.cpp
RescaleKernels Avx2RescaleKernels();    // kernels_avx2.cpp

// The set for `level`, or for the best level below it that this CPU runs.
RescaleKernels RescaleKernelsFor(SimdLevel level);

}  // namespace quorvel

#endif
