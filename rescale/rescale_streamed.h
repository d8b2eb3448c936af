// Resizes without reports, the two passes interleaved (see row_ring.h).
#ifndef QUORVEL_RESCALE_RESCALE_STREAMED_H
#define QUORVEL_RESCALE_RESCALE_STREAMED_H

#include <cstdint>

#include "rescale/resample_kernels.h"
#include "rescale/rescale_setup.h"

namespace quorvel {

void RescaleBytesStreamed(const RescaleSetup& setup, const uint8_t* source,
                          uint8_t* target, const ResampleKernels& kernels);

void RescaleRadianceStreamed(const RescaleSetup& setup, const char* sourcePath,
                             float* target, const ResampleKernels& kernels);

}  // namespace quorvel

#endif
