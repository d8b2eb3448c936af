// The per-call set-up of both rescales, shared by the plain and the fast
// forms: the steps and progress values, the tap tables of the two passes,
// and which source rows the column pass reads. Not for the kernel files:
// the inline function here must not be compiled for AVX2.
#ifndef QUORVEL_RESCALE_RESCALE_SETUP_H
#define QUORVEL_RESCALE_RESCALE_SETUP_H

#include <cstdint>

#include "rescale/cubic.h"
#include "rescale/rescale.h"

namespace quorvel {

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

// The tap table entry of one position, exactly as SampleCubic decides it.
CubicTap TapFor(float position, int32_t count,
                const CubicCoefficients& coefficients);

// Both tables of one rescale: positions along a row (targetWidth entries,
// over sourceWidth samples) and down a column (targetHeight entries, over
// sourceHeight samples), at 0, step, step + step, ... (the running
// single-precision sum).
struct RescaleTapTables {
  CubicTap* row;
  CubicTap* column;
};

// Allocates and fills both tables; false, with nothing held, when memory
// cannot be had.
bool BuildRescaleTapTables(const RescaleSetup& setup, RescaleTapTables* tables);
void ReleaseRescaleTapTables(RescaleTapTables* tables);

// The source rows [*first, *last] that `tap` reads; false when it reads none.
// Asked once per output row, in the drivers' loops: inline.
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

// Numbers the source rows that the column taps read 0, 1, 2, ... in order:
// slot[k] becomes row k's number, or -1 when no output row reads it, and
// every entry of `column` is rewritten to name rows by those numbers. The
// rows of one entry are consecutive, and so are their numbers: an
// intermediate holding only the rows read, in order, serves the rewritten
// table as the full one served the original. Returns how many rows are read.
int64_t NumberReadRows(CubicTap* column, int64_t targetHeight, int64_t sourceHeight,
                       int32_t* slot);

}  // namespace quorvel

#endif
