#include "merge/usable_code_range.h"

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

}  // namespace quorvel
