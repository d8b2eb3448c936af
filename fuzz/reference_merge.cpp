#include "reference_merge.h"

#include <cmath>

namespace quorvel_fuzz {

// Searched only on the side of image 0's exposure, bounds starting there.
void ReferenceNeighbours(const float* exposure, std::int32_t n,
                         std::int32_t* lower, std::int32_t* upper) {
  for (std::int32_t m = 0; m < n; ++m) {
    std::int32_t lo = -1, up = -1;
    float upperBound = exposure[0], lowerBound = exposure[0];
    const float own = exposure[m];
    for (std::int32_t j = 0; j < n; ++j) {
      if (j == m) continue;
      const float v = exposure[j];
      if (v > own && !(v >= upperBound)) { upperBound = v; up = j; }
      if (!(v >= own) && v > lowerBound) { lowerBound = v; lo = j; }
    }
    lower[m] = lo < 0 ? m : lo;
    upper[m] = up < 0 ? m : up;
  }
}

std::vector<float> ReferenceMerge(const MergeArguments& in) {
  const std::int32_t n = in.imageCount;
  // Usable code range: weights for which 0 >= weight does not hold.
  std::int32_t first = 0, last = in.weightCount - 1;
  for (std::int32_t i = 0; i < in.weightCount; ++i) {
    if (!(0.0f >= in.weights[i])) { first = i; break; }
  }
  for (std::int32_t i = in.weightCount - 1; i >= 0; --i) {
    if (!(0.0f >= in.weights[i])) { last = i; break; }
  }
  std::vector<float> exposure(n);
  for (std::int32_t m = 0; m < n; ++m) exposure[m] = 1.0f / in.inverseExposures[m];
  std::vector<std::int32_t> lower(n), upper(n);
  ReferenceNeighbours(exposure.data(), n, lower.data(), upper.data());

  std::vector<float> records(static_cast<std::size_t>(in.pixelCount) * 3);
  for (std::int64_t p = 0; p < in.pixelCount; ++p) {
    float weighted[3] = {0.0f, 0.0f, 0.0f}, weightSum[3] = {0.0f, 0.0f, 0.0f};
    float minExposure = 1e6f, maxExposure = -1e6f;
    for (std::int32_t m = 0; m < n; ++m) {
      const float x = exposure[m];
      if (minExposure >= x) minExposure = x;
      if (!(maxExposure > x)) maxExposure = x;
      const std::uint8_t* P = in.images[m] + 3 * p;
      const std::uint8_t* D = in.images[lower[m]] + 3 * p;
      const std::uint8_t* B = in.images[upper[m]] + 3 * p;
      bool passes = true;
      for (int c = 0; c < 3; ++c) passes = passes && D[c] <= P[c] && P[c] <= B[c];
      if (!passes) continue;
      const float factor = 1.0f / x;
      for (int c = 0; c < 3; ++c) {
        const float w = in.weights[P[c]] * 0.99609375f;
        weightSum[c] = weightSum[c] + w;
        const float product = w * in.curves[c][P[c]];
        const float term = product * factor;
        weighted[c] = weighted[c] + term;
      }
    }
    for (int c = 0; c < 3; ++c) {
      float value;
      if (weightSum[c] != 0.0f && !std::isnan(weightSum[c])) {
        value = weighted[c] / weightSum[c];
      } else if (maxExposure > -1e6f) {
        value = in.curves[c][first] / maxExposure;
      } else if (minExposure >= 1e6f) {
        value = 0.0f;
      } else if (in.weightCount < 1) {
        value = 0.0f;  // no table entry to read
      } else {
        value = in.curves[c][last] / minExposure;
      }
      records[static_cast<std::size_t>(p) * 3 + c] = value;
    }
  }
  return records;
}

}  // namespace quorvel_fuzz
