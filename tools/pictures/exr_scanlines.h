// OpenEXR files written by the tool itself, for builds without the OpenEXR
// library (Windows, arm64, the portable tool): single-part scan-line files,
// ZIP-compressed (deflate over 16 scan lines, through stb's deflate) or
// uncompressed, channels R, G, B of half or float samples, with the
// attributes OpenEXR requires and the values its own writer gives them.
#ifndef QUORVEL_TOOLS_PICTURES_EXR_SCANLINES_H
#define QUORVEL_TOOLS_PICTURES_EXR_SCANLINES_H

#include <cstdint>
#include <string>

#include "pictures/exr_file.h"

namespace quorvel_hdr {

// The largest finite half.
inline constexpr float kHalfMax = 65504.0f;

// A sample as a half file holds it: finite samples beyond the half's range
// clamped to +-65504 (counted in clamped), the rest as they are.
float ClampForHalf(float value, std::int64_t& clamped);

// The half nearest value (ties to even), NaN kept NaN (its top mantissa
// bits, at least one set) and infinities infinite: the bits OpenEXR's
// half type gives.
std::uint16_t HalfBits(float value);

// WriteExr's contract: uncompressed for ExrCompression::kNone, ZIP for
// every other (RLE and PIZ too), its chunks deflated on up to threads
// threads (the file is the same for every count); std::runtime_error
// naming the file when it cannot be written.
ExrWriteReport WriteScanlineExr(const std::string& path, const float* rgb, int width, int height,
                                ExrPixelType pixelType, ExrCompression compression, int threads);

}  // namespace quorvel_hdr

#endif
