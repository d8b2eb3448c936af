// Choosing the kernel set of one call.
#ifndef QUORVEL_RESCALE_KERNEL_DISPATCH_H
#define QUORVEL_RESCALE_KERNEL_DISPATCH_H

#include <cstdint>

#include "common/cpu_features.h"
#include "rescale/resample_kernels.h"

namespace quorvel {

// The set for `level`; a level the build has no code for falls back to the
// next lower one. Every set gives the same bits.
ResampleKernels KernelsFor(SimdLevel level);

// The column pass runs in blocks of columns that end where a report is due,
// so that at each report columns 0..j are complete and the rest untouched.
// Returns one past the last column of the block that starts at `column`.
int64_t ColumnBlockEnd(int64_t column, int64_t sourceHeight,
                       int32_t progressInterval, int64_t targetWidth);

}  // namespace quorvel

#endif
