// Building the tap table of one axis of a resize.
#ifndef QUORVEL_RESCALE_TAP_TABLE_BUILDER_H
#define QUORVEL_RESCALE_TAP_TABLE_BUILDER_H

#include <cstdint>

#include "rescale/cubic_sampler.h"
#include "rescale/rescale_setup.h"
#include "rescale/tap_table.h"

namespace quorvel {

// Fills table[0 .. outputs-1] for the positions 0, step, step + step, ...
// (the running single-precision sum) over `count` samples.
void BuildTapTable(float step, int64_t outputs, int32_t count,
                   const CubicCoefficients& coefficients, float cubicParameter,
                   CubicTap* table);

// The entry of one position, exactly as SampleCubic decides it.
CubicTap TapFor(float position, int32_t count,
                const CubicCoefficients& coefficients, float cubicParameter);

// Both tables of one resize: positions along a row (targetWidth entries,
// over sourceWidth samples) and down a column (targetHeight entries, over
// sourceHeight samples).
struct ResizeTapTables {
  CubicTap* row;
  CubicTap* column;
};

// Allocates and fills both tables; false, with nothing held, when memory
// cannot be had.
bool BuildResizeTapTables(const RescaleSetup& setup, ResizeTapTables* tables);
void ReleaseResizeTapTables(ResizeTapTables* tables);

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
