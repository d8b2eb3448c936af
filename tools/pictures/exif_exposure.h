// Exposure time from a picture's EXIF data, read with libexif.
#ifndef QUORVEL_TOOLS_PICTURES_EXIF_EXPOSURE_H
#define QUORVEL_TOOLS_PICTURES_EXIF_EXPOSURE_H

#include <optional>
#include <string>

namespace quorvel_hdr {

// Seconds, when the file carries a positive ExposureTime tag.
std::optional<double> ReadExifExposureTime(const std::string& path);

}  // namespace quorvel_hdr

#endif
