#include "rescale/tap_table_builder.h"

namespace quorvel {

CubicTap TapFor(float position, int32_t count,
                const CubicCoefficients& coefficients, float cubicParameter) {
  CubicTap tap;
  tap.first = 0;
  tap.count = kOutsideTap;
  for (float& w : tap.weights) w = 0.0f;
  tap.unused = 0.0f;
  int32_t t;
  if (!TruncatePosition(position, &t)) return tap;
  const int64_t truncated = t;
  const int64_t length = count;
  if (truncated >= 2 && truncated <= length - 3) {
    // The tap indices convert to float in increasing order, so the
    // distances fall and then rise: the taps below distance 2 form one run.
    tap.count = 0;
    for (int64_t i = truncated - 2; i <= truncated + 2; ++i) {
      float weight;
      if (!CubicTapWeight(position, i, coefficients, cubicParameter, &weight)) {
        continue;
      }
      if (tap.count == 0) tap.first = static_cast<int32_t>(i);
      tap.weights[tap.count++] = weight;
    }
    return tap;
  }
  if (truncated >= 0 && truncated < length) {
    tap.first = t;
    tap.count = kBorderTap;
  }
  return tap;
}

void BuildTapTable(float step, int64_t outputs, int32_t count,
                   const CubicCoefficients& coefficients, float cubicParameter,
                   CubicTap* table) {
  float position = 0.0f;
  for (int64_t j = 0; j < outputs; ++j) {
    table[j] = TapFor(position, count, coefficients, cubicParameter);
    position = position + step;
  }
}

}  // namespace quorvel
