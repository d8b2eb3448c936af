// The scalar merge kernel: one pixel at a time through the per-call tables
// (any CPU; also the tail of the vector kernels).
#include "common/host_contract.h"
#include "merge/merge.h"

namespace quorvel {

static void MergePixels_Scalar(const MergeInputs& inputs, const MergeTables& tables,
                               int64_t first, int64_t count, float* records) {
  const float* pairs0 = tables.weightPairs;
  const float* pairs1 = tables.weightPairs + 2 * kCodes;
  const float* pairs2 = tables.weightPairs + 4 * kCodes;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t offset = (first + i) * kBytesPerPackedPixel;
    float weightedSum0 = 0.0f, weightedSum1 = 0.0f, weightedSum2 = 0.0f;
    float weightSum0 = 0.0f, weightSum1 = 0.0f, weightSum2 = 0.0f;
    for (int32_t m = 0; m < inputs.imageCount; ++m) {
      const uint8_t* own = inputs.images[m] + offset;
      if (tables.needsTest[m]) {
        const uint8_t* darker = inputs.images[inputs.lowerNeighbour[m]] + offset;
        const uint8_t* brighter =
            inputs.images[inputs.upperNeighbour[m]] + offset;
        if (!(darker[0] <= own[0] && own[0] <= brighter[0] &&
              darker[1] <= own[1] && own[1] <= brighter[1] &&
              darker[2] <= own[2] && own[2] <= brighter[2])) {
          continue;
        }
      }
      const float factor = tables.factor[m];
      const float* p0 = pairs0 + 2 * own[0];
      const float* p1 = pairs1 + 2 * own[1];
      const float* p2 = pairs2 + 2 * own[2];
      weightSum0 += p0[0];
      weightedSum0 += p0[1] * factor;
      weightSum1 += p1[0];
      weightedSum1 += p1[1] * factor;
      weightSum2 += p2[0];
      weightedSum2 += p2[1] * factor;
    }
    float* record = records + 3 * i;
    record[0] = (weightSum0 != 0.0f && weightSum0 == weightSum0)
                    ? weightedSum0 / weightSum0
                    : tables.fallback[0];
    record[1] = (weightSum1 != 0.0f && weightSum1 == weightSum1)
                    ? weightedSum1 / weightSum1
                    : tables.fallback[1];
    record[2] = (weightSum2 != 0.0f && weightSum2 == weightSum2)
                    ? weightedSum2 / weightSum2
                    : tables.fallback[2];
  }
}

MergeKernels MergeKernels_Scalar() { return MergeKernels{MergePixels_Scalar}; }

}  // namespace quorvel
