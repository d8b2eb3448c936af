// Layouts that the libraries and their hosts share.
//
// PackedRgb8: width x height pixels, row after row, three bytes per pixel
// (channel 0, 1, 2), row stride width * 3 bytes.
//
// Radiance file: width x height pixels, row after row, three little-endian
// IEEE 754 single-precision floats per pixel, 12 bytes per pixel, no header
// and nothing after the last pixel.
#ifndef QUORVEL_COMMON_IMAGE_LAYOUT_H
#define QUORVEL_COMMON_IMAGE_LAYOUT_H

#include <cstdint>

namespace quorvel {

constexpr int kChannels = 3;
constexpr int kBytesPerPackedPixel = 3;
constexpr int kRadianceBytesPerValue = 4;
constexpr int kRadianceBytesPerPixel = kChannels * kRadianceBytesPerValue;

// The radiance file is little-endian; so is every platform we build for.
static_assert(sizeof(float) == 4, "radiance values are 32-bit floats");

}  // namespace quorvel

#endif
