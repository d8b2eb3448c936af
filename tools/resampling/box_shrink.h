// Shrinking a picture by whole factors with a box filter: every result pixel
// is the mean of the factorX x factorY source pixels it covers. The tool does
// this ahead of the library's cubic, which samples a reduction without
// averaging what lies between its samples (no prefilter), so that a large
// reduction keeps no aliasing: after the shrink the cubic has at most 2x
// left to do (see ShrinkFactor).
//
// Words used here and in reduction.*:
//   shrink factor  the whole number of source pixels along one side that a
//                  box covers; 1 leaves that side as it is.
//   box            the source pixels one result pixel averages.
//   edge box       the last box of a row or column when the side is not a
//                  multiple of the factor: it covers only the pixels that
//                  are left, and their mean is over those alone.
#ifndef QUORVEL_TOOLS_RESAMPLING_BOX_SHRINK_H
#define QUORVEL_TOOLS_RESAMPLING_BOX_SHRINK_H

#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace resampling {

// The largest reduction the cubic is left with: a reduction beyond it is
// shrunk first.
constexpr int kCubicReductionLimit = 2;

// The shrink factor for one side going from sourceSide to targetSide pixels:
// 1 unless the reduction is beyond kCubicReductionLimit, else the whole part
// of sourceSide / targetSide. The box then does all of the reduction it can
// without enlarging: the cubic is left a reduction from 1x to 1.5x
// (ShrunkSide(sourceSide, factor) lies from targetSide to 1.5 x targetSide:
// a factor f of at least 2 has sourceSide < (f + 1) targetSide), and never
// an enlargement.
int ShrinkFactor(int sourceSide, int targetSide);

// The length of a side of side pixels after a shrink by factor: one box per
// factor pixels, an edge box for what is left (the side divided by the
// factor, rounded up).
int ShrunkSide(int side, int factor);

// The box means of source, factorX by factorY (both at least 1). 8-bit:
// each mean rounded to the nearest code, a half rounded up, computed in
// whole numbers. Float: each box summed in double precision from +0.0, row
// by row from the top, each row's pixels from the left summed first and
// then added to the box's sum, and divided by the box's pixel count; NaN
// and infinities carry through as in any sum. Result rows are shared out
// over up to `threads` threads, each result value made by one thread in
// that order, so the bits are the same for every thread count.
RgbImage BoxShrinkRgb8(RgbBytesView source, int factorX, int factorY, int threads);
FloatImage BoxShrinkFloats(RgbFloatsView source, int factorX, int factorY, int threads);

}  // namespace resampling
}  // namespace quorvel_hdr

#endif
