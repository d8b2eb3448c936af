#include "merge/exposure_neighbours.h"

#include "common/allocation.h"

namespace quorvel {

bool FindExposureNeighbours(const float* exposure, int32_t imageCount,
                            int32_t** lowerNeighbour, int32_t** upperNeighbour) {
  const std::size_t count = static_cast<std::size_t>(imageCount);
  int32_t* lower = AllocateArray<int32_t>(count);
  if (lower == nullptr) return false;
  int32_t* upper = AllocateArray<int32_t>(count);
  if (upper == nullptr) {
    Release(lower);
    return false;
  }
  for (int32_t m = 0; m < imageCount; ++m) {
    lower[m] = -1;
    upper[m] = -1;
    // Both bounds start at image 0's exposure, not at an infinity: that keeps
    // every search on one side of image 0.
    float upperBound = exposure[0];
    float lowerBound = exposure[0];
    const float own = exposure[m];
    for (int32_t j = 0; j < imageCount; ++j) {
      if (j == m) continue;
      const float v = exposure[j];
      // Written as "does not hold" where NaN must fall through to true.
      if (v > own && !(v >= upperBound)) {
        upperBound = v;
        upper[m] = j;
      }
      if (!(v >= own) && v > lowerBound) {
        lowerBound = v;
        lower[m] = j;
      }
    }
    if (lower[m] == -1) lower[m] = m;
    if (upper[m] == -1) upper[m] = m;
  }
  *lowerNeighbour = lower;
  *upperNeighbour = upper;
  return true;
}

}  // namespace quorvel
