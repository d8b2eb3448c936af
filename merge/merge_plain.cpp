// The plain form of the merge, one pixel at a time, step by step as
// written: what every kernel must reproduce to the bit.
#include "common/host_contract.h"
#include "merge/merge.h"

namespace quorvel {

float FallbackValue(const MergeInputs& inputs, int channel, float minExposure,
                    float maxExposure) {
  const float* response = inputs.responseCurves[channel];
  if (maxExposure > kMaxExposureStart) {
    return response[inputs.codeRange.firstUsableCode] / maxExposure;
  }
  if (minExposure >= kMinExposureStart) return 0.0f;
  // A table shorter than one entry leaves no last usable code to read.
  if (inputs.codeRange.lastUsableCode < 0) return 0.0f;
  return response[inputs.codeRange.lastUsableCode] / minExposure;
}

static bool PassesNeighbourTest(const uint8_t* own, const uint8_t* darker,
                                const uint8_t* brighter) {
  for (int c = 0; c < kChannels; ++c) {
    if (!(darker[c] <= own[c] && own[c] <= brighter[c])) return false;
  }
  return true;
}

void MergePixel(const MergeInputs& inputs, int64_t pixel, uint8_t* codeTriples,
                float* record) {
  float weightedSum[kChannels] = {0.0f, 0.0f, 0.0f};
  float weightSum[kChannels] = {0.0f, 0.0f, 0.0f};
  float minExposure = kMinExposureStart;
  float maxExposure = kMaxExposureStart;

  const int64_t offset = pixel * kBytesPerPackedPixel;
  for (int32_t m = 0; m < inputs.imageCount; ++m) {
    for (int c = 0; c < kChannels; ++c) {
      codeTriples[3 * m + c] = inputs.images[m][offset + c];
    }
  }

  for (int32_t m = 0; m < inputs.imageCount; ++m) {
    const float x = inputs.exposure[m];
    // NaN never becomes the minimum but does become the maximum.
    if (minExposure >= x) minExposure = x;
    if (!(maxExposure > x)) maxExposure = x;

    const uint8_t* own = codeTriples + 3 * m;
    const uint8_t* darker = codeTriples + 3 * inputs.lowerNeighbour[m];
    const uint8_t* brighter = codeTriples + 3 * inputs.upperNeighbour[m];
    if (!PassesNeighbourTest(own, darker, brighter)) continue;

    // From the stored exposure, not inverseExposures[m]: the two can differ
    // in the last place.
    const float factor = 1.0f / x;
    for (int c = 0; c < kChannels; ++c) {
      const float w = inputs.weights[own[c]] * kWeightScale;
      weightSum[c] += w;
      const float weighted = w * inputs.responseCurves[c][own[c]];
      weightedSum[c] += weighted * factor;
    }
  }

  for (int c = 0; c < kChannels; ++c) {
    const float sum = weightSum[c];
    if (sum != 0.0f && sum == sum) {
      record[c] = weightedSum[c] / sum;
    } else {
      record[c] = FallbackValue(inputs, c, minExposure, maxExposure);
    }
  }
}

void MergePixelsPlain(const MergeInputs& inputs, int64_t first, int64_t count,
                      uint8_t* codeTriples, float* records) {
  for (int64_t i = 0; i < count; ++i) {
    MergePixel(inputs, first + i, codeTriples, records + 3 * i);
  }
}

}  // namespace quorvel
