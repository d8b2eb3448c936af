#include "pictures/exif_exposure.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

namespace quorvel_hdr {

std::optional<ExposureTime> ReadExifExposureTime(const std::string& path) {
  ExifData* data = exif_data_new_from_file(path.c_str());
  if (data == nullptr) return std::nullopt;
  std::optional<ExposureTime> time;
  ExifEntry* entry = exif_data_get_entry(data, EXIF_TAG_EXPOSURE_TIME);
  if (entry != nullptr && entry->format == EXIF_FORMAT_RATIONAL &&
      entry->components >= 1 && entry->size >= 8) {
    const ExifRational fraction =
        exif_get_rational(entry->data, exif_data_get_byte_order(data));
    if (fraction.numerator > 0 && fraction.denominator > 0) {
      time = ExposureTimeFromFraction(fraction.numerator, fraction.denominator);
    }
  }
  exif_data_unref(data);
  return time;
}

}  // namespace quorvel_hdr
