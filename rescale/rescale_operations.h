// The two resizes, as the exports run them and in their plain form.
//
// The plain forms follow the two-pass scheme one sampler call per output
// value; they stay as the reference that the fast forms are tested against.
// The fast forms give the same bits, the same reports and the same state of
// `target` at every report; `level` chooses their vector code (the exports
// pass DetectSimdLevel()).
#ifndef QUORVEL_RESCALE_RESCALE_OPERATIONS_H
#define QUORVEL_RESCALE_RESCALE_OPERATIONS_H

#include <cstdint>

#include "common/cpu_features.h"
#include "quorvel/quorvel_common.h"

namespace quorvel {

void RescaleBytesPlain(float cubicParameter, const uint8_t* source,
                       uint8_t* target, int32_t sourceWidth,
                       int32_t sourceHeight, int32_t targetWidth,
                       int32_t targetHeight, ProgressCallback progress);

void RescaleRadiancePlain(float cubicParameter, const char* sourcePath,
                          float* target, int32_t sourceWidth,
                          int32_t sourceHeight, int32_t targetWidth,
                          int32_t targetHeight, ProgressCallback progress);

void RescaleBytes(float cubicParameter, const uint8_t* source, uint8_t* target,
                  int32_t sourceWidth, int32_t sourceHeight,
                  int32_t targetWidth, int32_t targetHeight,
                  ProgressCallback progress, SimdLevel level);

void RescaleRadiance(float cubicParameter, const char* sourcePath,
                     float* target, int32_t sourceWidth, int32_t sourceHeight,
                     int32_t targetWidth, int32_t targetHeight,
                     ProgressCallback progress, SimdLevel level);

}  // namespace quorvel

#endif
