// Everything the merge of one pixel reads: the caller's tables and images and
// the per-call results derived from them before the file is opened.
#ifndef QUORVEL_MERGE_MERGE_INPUTS_H
#define QUORVEL_MERGE_MERGE_INPUTS_H

#include <cstdint>

#include "merge/usable_code_range.h"

namespace quorvel {

// The fixed factor every weight is scaled by: 255/256, exact in binary.
constexpr float kWeightScale = 0.99609375f;

// Starting values of the exposure extremes.
constexpr float kMinExposureStart = 1e6f;
constexpr float kMaxExposureStart = -1e6f;

struct MergeInputs {
  const float* weights;                // at least 256 entries
  const float* const* responseCurves;  // channels 0, 1, 2; 256 entries each
  const uint8_t* const* images;        // imageCount PackedRgb8 buffers
  int32_t imageCount;
  UsableCodeRange codeRange;
  const float* exposure;               // imageCount entries
  const int32_t* lowerNeighbour;       // imageCount entries
  const int32_t* upperNeighbour;       // imageCount entries
};

}  // namespace quorvel

#endif
