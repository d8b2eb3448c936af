// Per-image exposure: the reciprocal of the value the host passed.
#ifndef QUORVEL_MERGE_EXPOSURES_H
#define QUORVEL_MERGE_EXPOSURES_H

#include <cstdint>

namespace quorvel {

// Returns a new array of imageCount exposures, exposure[m] =
// 1 / inverseExposures[m] (one single-precision division, no entry tested),
// to be freed with Release; nullptr when memory cannot be had.
float* ComputeExposures(const float* inverseExposures, int32_t imageCount);

}  // namespace quorvel

#endif
