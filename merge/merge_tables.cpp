// The per-call tables of the merge kernels: every value the plain form
// works out per pixel from a code alone, looked up instead.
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

}  // namespace quorvel
