#include "rescale/rescale_setup.h"

#include "common/host_contract.h"
#include "common/memory.h"
#include "rescale/cubic.h"

namespace quorvel {

static float StepBetween(int32_t sourceSize, int32_t targetSize) {
  // With no output samples the step is never used; skipping the division
  // keeps a division by zero out of the program.
  if (targetSize == 0) return 0.0f;
  return static_cast<float>(sourceSize) / static_cast<float>(targetSize);
}

bool PrepareRescale(const void* source, const void* target, float cubicParameter,
                    int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                    int32_t targetHeight, RescaleSetup* setup) {
  if (source == nullptr || target == nullptr) return false;
  setup->coefficients = DeriveCubicCoefficients(cubicParameter);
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

int64_t KernelScratchFloats(int64_t sourceElements) {
  // One source row as floats (the plain forms convert a row at a time), or
  // the vector form's window of turned pixels and one group of results
  // (eight output pixels): one vector of kBlockRows floats per element; or
  // the byte column pass's ring.
  const int64_t row = sourceElements + kRowSlack;
  const int64_t window = (kBlockWindowPixels + 8) * kChannels * kBlockRows;
  const int64_t ring = kColumnPiece * kColumnRing;
  const int64_t larger = row > window ? row : window;
  return larger > ring ? larger : ring;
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

int64_t NumberReadRows(CubicTap* column, int64_t targetHeight, int64_t sourceHeight,
                       int32_t* slot) {
  for (int64_t k = 0; k < sourceHeight; ++k) slot[k] = -1;
  for (int64_t r = 0; r < targetHeight; ++r) {
    int64_t first = 0, last = -1;
    if (RowsOfTap(column[r], &first, &last)) {
      for (int64_t k = first; k <= last; ++k) slot[k] = 0;
    }
  }
  int32_t read = 0;
  for (int64_t k = 0; k < sourceHeight; ++k) {
    if (slot[k] == 0) slot[k] = read++;
  }
  for (int64_t r = 0; r < targetHeight; ++r) {
    int64_t first = 0, last = -1;
    if (RowsOfTap(column[r], &first, &last)) column[r].first = slot[first];
  }
  return read;
}

}  // namespace quorvel
