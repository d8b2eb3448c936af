// The merge of one pixel, written out step by step: the reference form that
// every faster path must reproduce to the bit.
#ifndef QUORVEL_MERGE_MERGE_PIXEL_H
#define QUORVEL_MERGE_MERGE_PIXEL_H

#include <cstdint>

#include "merge/merge_inputs.h"

namespace quorvel {

// Merges pixel `pixel` of every image into record[0..2]. codeTriples is
// working space of 3 * imageCount bytes.
void MergePixel(const MergeInputs& inputs, int64_t pixel, uint8_t* codeTriples,
                float* record);

// The value of a channel that no image weighted, given the exposure extremes.
float FallbackValue(const MergeInputs& inputs, int channel, float minExposure,
                    float maxExposure);

}  // namespace quorvel

#endif
