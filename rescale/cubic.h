// The cubic convolution sampler behind every output value of both rescales
// (the tap tables of rescale_setup.h are built with its arithmetic).
//
// Keys' kernel with parameter a, evaluated in single precision one operation
// at a time in a fixed order, so that every compiler and CPU gives the same
// bits. Not for the kernel files: the inline functions here must not be
// compiled for AVX2.
#ifndef QUORVEL_RESCALE_CUBIC_H
#define QUORVEL_RESCALE_CUBIC_H

#include <cmath>
#include <cstdint>

#include "rescale/rescale.h"

namespace quorvel {

CubicCoefficients DeriveCubicCoefficients(float cubicParameter);

// Truncates toward zero. False for NaN, infinities and positions whose
// truncation does not fit in a signed 32-bit integer: those lie outside
// every array.
inline bool TruncatePosition(float position, int32_t* truncated) {
  // -2^31 is exact in single precision and fits; 2^31 is the first that
  // does not. NaN fails both comparisons.
  if (!(position >= -2147483648.0f && position < 2147483648.0f)) return false;
  *truncated = static_cast<int32_t>(position);
  return true;
}

// The weight of the sample at index `tap` for `position`. False when the tap
// lies at distance 2 or more: it then contributes nothing at all (not even a
// product with zero, so an infinite sample there cannot reach the sum).
inline bool CubicTapWeight(float position, int64_t tap,
                           const CubicCoefficients& coefficients,
                           float* weight) {
  // Every caller's tap lies between -2 and count + 1, within 32 bits; from a
  // 32-bit integer even 32-bit x86 converts with SSE2 (its x87 unit is the
  // only one there that converts 64-bit integers).
  const float d = std::fabs(position - static_cast<float>(static_cast<int32_t>(tap)));
  const float d2 = d * d;
  const float d3 = d2 * d;
  if (d < 1.0f) {
    const float p = d2 * coefficients.aPlus3;
    const float q = 1.0f - p;
    const float r = d3 * coefficients.aPlus2;
    *weight = q + r;
    return true;
  }
  if (d < 2.0f) {
    const float p = d * coefficients.aTimes8;
    const float q = p + coefficients.aTimesMinus4;
    const float r = d2 * coefficients.aTimes5;
    const float s = q - r;
    const float u = d3 * coefficients.a;
    *weight = s + u;
    return true;
  }
  return false;
}

// One resampled value of samples[0 .. count-1] at `position` (in sample
// spacings from samples[0]). Interior positions (all five taps t-2 .. t+2
// inside) sum the contributing taps in index order onto +0.0; other
// positions inside the array give samples[t] unchanged; everything else,
// an empty array included, gives +0.0 without reading the array.
float SampleCubic(const float* samples, float position, int32_t count,
                  const CubicCoefficients& coefficients);

}  // namespace quorvel

#endif
