// Per-call values that both resizes derive before any other work.
#ifndef QUORVEL_RESCALE_RESCALE_SETUP_H
#define QUORVEL_RESCALE_RESCALE_SETUP_H

#include <cstdint>

#include "common/progress.h"
#include "rescale/cubic_sampler.h"

namespace quorvel {

struct RescaleSetup {
  CubicCoefficients coefficients;
  float cubicParameter;
  float stepX;  // sourceWidth / targetWidth; unused when targetWidth is 0
  float stepY;  // sourceHeight / targetHeight; unused when targetHeight is 0
  int32_t progressTotal;     // max(100, sourceWidth + sourceHeight)
  int32_t progressInterval;  // progressTotal / 100
  // The sizes again, widened so that every product and offset is 64-bit.
  int64_t sourceWidth;
  int64_t sourceHeight;
  int64_t targetWidth;
  int64_t targetHeight;
};

// Derives the coefficient record, the steps and the progress values. False
// when the call must do nothing at all: a negative size, or step numbers
// (sourceWidth + sourceHeight for the total, sourceHeight + targetWidth for
// the last column) that do not fit in the signed 32-bit range.
bool PrepareRescale(float cubicParameter, int32_t sourceWidth,
                    int32_t sourceHeight, int32_t targetWidth,
                    int32_t targetHeight, RescaleSetup* setup);

inline bool IsReportStep(int64_t step, int32_t progressInterval) {
  return step % progressInterval == 0;
}

// The row pass's reports for steps *next .. last, in order, once rows 0 ..
// last are made; true when the host asks to stop (at the step just
// reported, so *next is then one past it).
inline bool ReportRowSteps(const RescaleSetup& setup, ProgressCallback progress, int64_t last,
                           int64_t* next) {
  for (; *next <= last; ++*next) {
    if (IsReportStep(*next, setup.progressInterval) &&
        ProgressAsksToStop(progress, static_cast<int32_t>(*next), setup.progressTotal)) {
      ++*next;
      return true;
    }
  }
  return false;
}

}  // namespace quorvel

#endif
