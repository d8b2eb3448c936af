// What one merge derives before the pass over the pixels, once per call and
// before the output file is opened: the usable code range of the weighting
// table, the exposure of every image and every image's neighbours in
// exposure order.
#include <cstdint>

#include "common/memory.h"
#include "merge/merge.h"

namespace quorvel {

// "0 >= weight does not hold" rather than "weight > 0": NaN weights count as
// usable, zeros of either sign do not.
static bool IsUsableWeight(float weight) { return !(0.0f >= weight); }

UsableCodeRange FindUsableCodeRange(const float* weights, int32_t weightCount) {
  UsableCodeRange range;
  range.firstUsableCode = 0;
  // weightCount - 1 would overflow for the most negative count; any negative
  // value means "no entry" to the merge, so saturating changes nothing else.
  range.lastUsableCode = weightCount > INT32_MIN ? weightCount - 1 : INT32_MIN;
  for (int32_t i = 0; i < weightCount; ++i) {
    if (IsUsableWeight(weights[i])) {
      range.firstUsableCode = i;
      break;
    }
  }
  for (int32_t i = weightCount > 0 ? weightCount - 1 : -1; i >= 0; --i) {
    if (IsUsableWeight(weights[i])) {
      range.lastUsableCode = i;
      break;
    }
  }
  return range;
}

float* ComputeExposures(const float* inverseExposures, int32_t imageCount) {
  float* exposure = AllocateArray<float>(static_cast<std::size_t>(imageCount));
  if (exposure == nullptr) return nullptr;
  for (int32_t m = 0; m < imageCount; ++m) {
    exposure[m] = 1.0f / inverseExposures[m];
  }
  return exposure;
}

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
