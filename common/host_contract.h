// What the libraries share with their hosts: the image layouts and the
// progress callback.
//
// PackedRgb8: width x height pixels, row after row, three bytes per pixel
// (channel 0, 1, 2), row stride width * 3 bytes.
//
// Radiance file: width x height pixels, row after row, three little-endian
// IEEE 754 single-precision floats per pixel, 12 bytes per pixel, no header
// and nothing after the last pixel.
#ifndef QUORVEL_COMMON_HOST_CONTRACT_H
#define QUORVEL_COMMON_HOST_CONTRACT_H

#include <cstdint>

#include "quorvel/quorvel_common.h"

namespace quorvel {

constexpr int kChannels = 3;
constexpr int kBytesPerPackedPixel = 3;
constexpr int kRadianceBytesPerValue = 4;
constexpr int kRadianceBytesPerPixel = kChannels * kRadianceBytesPerValue;

// The radiance file is little-endian; so is every platform we build for.
static_assert(sizeof(float) == 4, "radiance values are 32-bit floats");

// Calling the host's progress callback: reports (step, total) and returns
// true when the host asks to stop. A null callback never stops the call. The
// callback's result is a byte: only its low eight bits are ever looked at.
// Internal linkage, as everything the AVX2 files may include.
static inline bool ProgressAsksToStop(ProgressCallback progress, int32_t step,
                               int32_t total) {
  if (progress == nullptr) return false;
  const uint8_t answer = progress(step, total);
  return answer != 0;
}

}  // namespace quorvel

#endif
