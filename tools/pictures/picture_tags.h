// The tags a picture carries beside its pixels: the EXIF orientation,
// exposure time and capture time read from a JPEG's APP1 segment or a
// PNG's eXIf chunk (a small bounds-checked TIFF reader of our own, so that
// every build, native, cross or Windows, reads them alike and needs no
// EXIF library), and what the host's own pictures carry when written: the
// sRGB chunk in a PNG, an EXIF segment in a JPEG.
#ifndef QUORVEL_TOOLS_PICTURES_PICTURE_TAGS_H
#define QUORVEL_TOOLS_PICTURES_PICTURE_TAGS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/image_types.h"
#include "support/exposure_time.h"

namespace quorvel_hdr {

// What opens the EXIF data of a JPEG's APP1 segment, before the TIFF data.
inline constexpr std::uint8_t kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};

// EXIF's Orientation: 1 upright, 2 mirrored left to right, 3 turned half
// round, 4 mirrored top to bottom, 5 to 8 the same four with rows and
// columns swapped (6: turn a quarter clockwise to view, 8: anticlockwise).
struct ExifTags {
  int orientation = 1;      // 1 for a file without the tag or with a value outside 1..8
  std::string captureTime;  // DateTimeOriginal, "YYYY:MM:DD HH:MM:SS"; "" when absent
  // ExposureTime (a positive fraction of seconds, in the Exif IFD or IFD0);
  // failing that, ShutterSpeedValue (APEX: 2^-value seconds), which some
  // cameras write alone. None when neither is there and well-formed.
  std::optional<ExposureTime> exposureTime;
};

// Where the TIFF data of a JPEG's Exif APP1 segment or a PNG's eXIf chunk
// starts in bytes, and its length; size 0 when the file has none.
struct ExifBlock {
  std::size_t offset = 0, size = 0;
};
ExifBlock FindExifBlock(const std::vector<std::uint8_t>& bytes);

// The tags in the file's EXIF data; defaults for a file without any, or
// for data that does not parse (nothing is trusted beyond its block).
ExifTags ReadExifTags(const std::vector<std::uint8_t>& bytes);

// The picture as it is meant to be seen, for a stored orientation; an
// upright one is handed back as it is, not copied.
RgbImage TurnUpright(RgbImage stored, int orientation);

// The host's own pictures: an sRGB chunk (perceptual intent) right after a
// PNG's IHDR, and after a JPEG's start (and its JFIF segment, when there is
// one) an Exif APP1 segment with Orientation 1 (the pixels are upright)
// and, when known, DateTimeOriginal.
void InsertSrgbChunk(std::vector<std::uint8_t>& png);
void InsertExifSegment(std::vector<std::uint8_t>& jpeg, const std::string& captureTime);
// The same in parts, for an encoder's own buffer: the segment, and where in
// the JPEG it goes (0 for bytes that are no JPEG).
std::vector<std::uint8_t> ExifSegment(const std::string& captureTime);
std::size_t ExifSegmentPlace(const std::uint8_t* jpeg, std::size_t size);

}  // namespace quorvel_hdr

#endif
