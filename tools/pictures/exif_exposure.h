// Exposure and capture times from a picture's EXIF data (JPEG APP1, PNG eXIf).
#ifndef QUORVEL_TOOLS_PICTURES_EXIF_EXPOSURE_H
#define QUORVEL_TOOLS_PICTURES_EXIF_EXPOSURE_H

#include <cstdint>
#include <optional>
#include <string>

#include "support/exposure_time.h"

namespace quorvel_hdr {

// The camera's fraction of seconds (in lowest terms), when the file carries
// a positive ExposureTime tag, else its ShutterSpeedValue (ExifTags).
std::optional<ExposureTime> ReadExifExposureTime(const std::string& path);

// When the picture was taken, in seconds from 2000-01-01 00:00:00 of the
// camera's clock, when the file carries a well-formed DateTimeOriginal tag
// ("YYYY:MM:DD HH:MM:SS").
std::optional<std::int64_t> ReadExifCaptureTime(const std::string& path);

}  // namespace quorvel_hdr

#endif
