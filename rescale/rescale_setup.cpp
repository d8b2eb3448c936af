#include "rescale/rescale_setup.h"

namespace quorvel {

static float StepBetween(int32_t sourceSize, int32_t targetSize) {
  // With no output samples the step is never used; skipping the division
  // keeps a division by zero out of the program.
  if (targetSize == 0) return 0.0f;
  return static_cast<float>(sourceSize) / static_cast<float>(targetSize);
}

bool PrepareRescale(float cubicParameter, int32_t sourceWidth,
                    int32_t sourceHeight, int32_t targetWidth,
                    int32_t targetHeight, RescaleSetup* setup) {
  setup->coefficients = DeriveCubicCoefficients(cubicParameter);
  setup->cubicParameter = cubicParameter;
  if (sourceWidth < 0 || sourceHeight < 0 || targetWidth < 0 ||
      targetHeight < 0) {
    return false;
  }
  const int64_t sizeSum = static_cast<int64_t>(sourceWidth) + sourceHeight;
  const int64_t stepCount = static_cast<int64_t>(sourceHeight) + targetWidth;
  if (sizeSum > INT32_MAX || stepCount > INT32_MAX) return false;
  setup->stepX = StepBetween(sourceWidth, targetWidth);
  setup->stepY = StepBetween(sourceHeight, targetHeight);
  setup->progressTotal = sizeSum > 100 ? static_cast<int32_t>(sizeSum) : 100;
  setup->progressInterval = setup->progressTotal / 100;
  setup->sourceWidth = sourceWidth;
  setup->sourceHeight = sourceHeight;
  setup->targetWidth = targetWidth;
  setup->targetHeight = targetHeight;
  return true;
}

}  // namespace quorvel
