// Exposure time from a picture's EXIF data, read with libexif.
#ifndef QUORVEL_TOOLS_PICTURES_EXIF_EXPOSURE_H
#define QUORVEL_TOOLS_PICTURES_EXIF_EXPOSURE_H

#include <optional>
#include <string>

#include "support/exposure_time.h"

namespace quorvel_hdr {

// The camera's fraction of seconds (in lowest terms), when the file carries
// a positive ExposureTime tag.
std::optional<ExposureTime> ReadExifExposureTime(const std::string& path);

}  // namespace quorvel_hdr

#endif
