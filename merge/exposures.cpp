/*
 * Inverts the host's values into an array the caller owns.
 */
#include "merge/exposures.h"

#include "common/allocation.h"

namespace quorvel {

float* ComputeExposures(const float* inverseExposures, int32_t imageCount) {
  float* exposure = AllocateArray<float>(static_cast<std::size_t>(imageCount));
  if (exposure == nullptr) return nullptr;
  for (int32_t m = 0; m < imageCount; ++m) {
    // 4.0 gives 0.25; a zero gives an infinity, which is kept.
    exposure[m] = 1.0f / inverseExposures[m];
  }
  return exposure;
}

}  // namespace quorvel
