#include "pictures/exif_exposure.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

namespace quorvel_hdr {

std::optional<double> ReadExifExposureTime(const std::string& path) {
  ExifData* data = exif_data_new_from_file(path.c_str());
  if (data == nullptr) return std::nullopt;
  std::optional<double> seconds;
  ExifEntry* entry = exif_data_get_entry(data, EXIF_TAG_EXPOSURE_TIME);
  if (entry != nullptr && entry->format == EXIF_FORMAT_RATIONAL &&
      entry->components >= 1 && entry->size >= 8) {
    const ExifRational time =
        exif_get_rational(entry->data, exif_data_get_byte_order(data));
    if (time.numerator > 0 && time.denominator > 0) {
      seconds = static_cast<double>(time.numerator) / time.denominator;
    }
  }
  exif_data_unref(data);
  return seconds;
}

}  // namespace quorvel_hdr
