// JPEG files that carry an EXIF exposure time, as a camera writes them.
#ifndef QUORVEL_TESTS_TOOL_EXIF_JPEG_FIXTURE_H
#define QUORVEL_TESTS_TOOL_EXIF_JPEG_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image_types.h"

namespace quorvel_test {

// stb_image_write encodes the picture; libexif builds the EXIF block, which
// goes into an APP1 segment right after the start-of-image marker. captured,
// when given, is the DateTimeOriginal tag ("YYYY:MM:DD HH:MM:SS").
// orientation, when not 1, is IFD0's Orientation tag: how a viewer turns
// the stored rows upright.
void WriteJpegWithExposureTime(const std::string& path,
                               const quorvel_hdr::RgbImage& picture,
                               std::uint32_t numerator, std::uint32_t denominator,
                               const char* captured = nullptr, int orientation = 1);

// The same EXIF as a PNG's eXIf chunk holds it (the TIFF structure alone),
// and a PNG that carries it in an eXIf chunk right after IHDR.
std::vector<std::uint8_t> ExifTiff(std::uint32_t numerator, std::uint32_t denominator,
                                   const char* captured, int orientation);
std::vector<std::uint8_t> WithExifChunk(std::vector<std::uint8_t> png,
                                        const std::vector<std::uint8_t>& tiff);
void WritePngWithExif(const std::string& path, const quorvel_hdr::RgbImage& picture,
                      const std::vector<std::uint8_t>& tiff);

// The stored rows that orientation 6 or 8 turns upright into picture: 6
// (the camera turned clockwise) stores it turned a quarter anticlockwise,
// 8 a quarter clockwise.
quorvel_hdr::RgbImage StoredForOrientation(const quorvel_hdr::RgbImage& upright, int orientation);

}  // namespace quorvel_test

#endif
