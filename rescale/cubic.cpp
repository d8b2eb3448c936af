#include "rescale/cubic.h"

#include "common/memory.h"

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
  if (tap >= 2 && tap <= length - 3) {
    float accumulator = 0.0f;
    for (int64_t i = tap - 2; i <= tap + 2; ++i) {
      float weight;
      if (!CubicTapWeight(position, i, coefficients, &weight)) continue;
      const float term = weight * samples[i];
      accumulator = accumulator + term;
    }
    return accumulator;
  }
  if (tap >= 0 && tap < length) return samples[tap];
  return 0.0f;
}

CubicTap TapFor(float position, int32_t count,
                const CubicCoefficients& coefficients) {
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
      if (!CubicTapWeight(position, i, coefficients, &weight)) continue;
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

static void BuildTapTable(float step, int64_t outputs, int64_t count,
                          const CubicCoefficients& coefficients, CubicTap* table) {
  float position = 0.0f;
  for (int64_t j = 0; j < outputs; ++j) {
    table[j] = TapFor(position, static_cast<int32_t>(count), coefficients);
    position = position + step;
  }
}

bool BuildRescaleTapTables(const RescaleSetup& setup, RescaleTapTables* tables) {
  tables->row = static_cast<CubicTap*>(AllocateWorking(setup.targetWidth, sizeof(CubicTap)));
  tables->column = static_cast<CubicTap*>(AllocateWorking(setup.targetHeight, sizeof(CubicTap)));
  if (tables->row == nullptr || tables->column == nullptr) {
    ReleaseRescaleTapTables(tables);
    return false;
  }
  BuildTapTable(setup.stepX, setup.targetWidth, setup.sourceWidth, setup.coefficients,
                tables->row);
  BuildTapTable(setup.stepY, setup.targetHeight, setup.sourceHeight, setup.coefficients,
                tables->column);
  return true;
}

void ReleaseRescaleTapTables(RescaleTapTables* tables) {
  ReleaseAligned(tables->row);
  ReleaseAligned(tables->column);
  tables->row = tables->column = nullptr;
}

}  // namespace quorvel
