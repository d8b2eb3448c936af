// JPEG files that carry an EXIF exposure time, as a camera writes them.
#ifndef QUORVEL_TESTS_TOOL_EXIF_JPEG_FIXTURE_H
#define QUORVEL_TESTS_TOOL_EXIF_JPEG_FIXTURE_H

#include <cstdint>
#include <string>

#include "imaging/image_types.h"

namespace quorvel_test {

// stb_image_write encodes the picture; libexif builds the EXIF block, which
// goes into an APP1 segment right after the start-of-image marker. captured,
// when given, is the DateTimeOriginal tag ("YYYY:MM:DD HH:MM:SS").
void WriteJpegWithExposureTime(const std::string& path,
                               const quorvel_hdr::RgbImage& picture,
                               std::uint32_t numerator, std::uint32_t denominator,
                               const char* captured = nullptr);

}  // namespace quorvel_test

#endif
