/*
 * Computes the fixed multiples of a once, so that each sample then costs only a five-tap weighted
 * sum in the interior or a plain copy near the ends.
 */
#include "rescale/cubic.h"

namespace quorvel {

CubicCoefficients DeriveCubicCoefficients(float cubicParameter) {
  CubicCoefficients coefficients;
  coefficients.a = cubicParameter;
  coefficients.aPlus3 = cubicParameter + 3.0f;
  coefficients.aPlus2 = cubicParameter + 2.0f;
  coefficients.aTimesMinus4 = cubicParameter * -4.0f;
  coefficients.aTimes8 = cubicParameter * 8.0f;
  coefficients.aTimes5 = cubicParameter * 5.0f;
  return coefficients;
}

float SampleCubic(const float* samples, float position, int32_t count,
                  const CubicCoefficients& coefficients) {
  int32_t t;
  if (!TruncatePosition(position, &t)) return 0.0f;
  // 64-bit so that count - 3 and t + 2 cannot overflow.
  const int64_t tap = t;
  const int64_t length = count;
  // With count 6 only t = 2 and 3 qualify; below 5 nothing does.
  if (tap >= 2 && tap <= length - 3) {
    float accumulator = 0.0f;
    for (int64_t i = tap - 2; i <= tap + 2; ++i) {
      float weight;
      // At position 2.0 taps 0 and 4 are skipped, leaving three terms.
      if (!CubicTapWeight(position, i, coefficients, &weight)) continue;
      const float term = weight * samples[i];
      accumulator = accumulator + term;
    }
    return accumulator;
  }
  // Position -0.5 truncates to 0 and so yields samples[0].
  if (tap >= 0 && tap < length) return samples[tap];
  return 0.0f;
}

}  // namespace quorvel
