// The per-call tables of the merge kernels, and the scalar kernel that reads
// them one pixel at a time (any CPU; also the tail of the vector kernels).
#include "common/host_contract.h"
#include "common/memory.h"
#include "merge/merge.h"

namespace quorvel {

bool BuildMergeTables(const MergeInputs& inputs, MergeTables* tables) {
  const std::size_t images = static_cast<std::size_t>(inputs.imageCount);
  tables->weightPairs = static_cast<float*>(
      AllocateAligned(sizeof(float) * 2 * kChannels * kCodes, 32));
  tables->factor = AllocateArray<float>(images);
  tables->needsTest = AllocateArray<uint8_t>(images);
  tables->scratch = nullptr;
  if (images <= static_cast<std::size_t>(-1) / kMergeScratchBytesPerImage) {
    tables->scratch = static_cast<uint8_t*>(
        AllocateAligned(images * kMergeScratchBytesPerImage, 32));
  }
  if (tables->weightPairs == nullptr || tables->factor == nullptr ||
      tables->needsTest == nullptr || tables->scratch == nullptr) {
    ReleaseMergeTables(tables);
    return false;
  }

  for (int c = 0; c < kChannels; ++c) {
    for (int k = 0; k < kCodes; ++k) {
      const float w = inputs.weights[k] * kWeightScale;
      float* pair = tables->weightPairs + 2 * (c * kCodes + k);
      pair[0] = w;
      pair[1] = w * inputs.responseCurves[c][k];
    }
  }

  // The extremes depend on the exposures alone: the same comparisons in the
  // same image order as for every pixel.
  float minExposure = kMinExposureStart;
  float maxExposure = kMaxExposureStart;
  for (int32_t m = 0; m < inputs.imageCount; ++m) {
    const float x = inputs.exposure[m];
    if (minExposure >= x) minExposure = x;
    if (!(maxExposure > x)) maxExposure = x;
    tables->factor[m] = 1.0f / x;
    tables->needsTest[m] = static_cast<uint8_t>(
        (inputs.lowerNeighbour[m] != m ? kTestDarker : 0) |
        (inputs.upperNeighbour[m] != m ? kTestBrighter : 0));
  }
  for (int c = 0; c < kChannels; ++c) {
    tables->fallback[c] = FallbackValue(inputs, c, minExposure, maxExposure);
  }
  return true;
}

void ReleaseMergeTables(MergeTables* tables) {
  ReleaseAligned(tables->weightPairs);
  Release(tables->factor);
  Release(tables->needsTest);
  ReleaseAligned(tables->scratch);
  tables->weightPairs = nullptr;
  tables->factor = nullptr;
  tables->needsTest = nullptr;
  tables->scratch = nullptr;
}

static void MergePixelsWithTables(const MergeInputs& inputs, const MergeTables& tables,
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

MergeKernels ScalarMergeKernels() { return MergeKernels{MergePixelsWithTables}; }

}  // namespace quorvel
