// The usable code range of a weighting table: the lowest and the highest code
// whose weight is positive or NaN. The merge falls back on the response values
// at these codes for a channel that no image weighted.
#ifndef QUORVEL_MERGE_USABLE_CODE_RANGE_H
#define QUORVEL_MERGE_USABLE_CODE_RANGE_H

#include <cstdint>

namespace quorvel {

struct UsableCodeRange {
  int32_t firstUsableCode;  // 0 when no entry is usable
  int32_t lastUsableCode;   // weightCount - 1 when no entry is usable
};

// Reads at most weights[0 .. weightCount - 1], nothing when weightCount < 1.
UsableCodeRange FindUsableCodeRange(const float* weights, int32_t weightCount);

}  // namespace quorvel

#endif
