// Exposure and capture times from a picture's EXIF data, through the tool's
// own TIFF reader (pictures/picture_tags.h), the same in every build.
#include "pictures/exif_exposure.h"

#include "pictures/picture_files.h"

namespace quorvel_hdr {

std::optional<ExposureTime> ReadExifExposureTime(const std::string& path) {
  return ExifTagsOf(path).exposureTime;
}

namespace {

// Days from 2000-01-01 to year-month-day of the proleptic Gregorian calendar.
std::int64_t DaysSince2000(int year, int month, int day) {
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 730425;
}

}  // namespace

std::optional<std::int64_t> ReadExifCaptureTime(const std::string& path) {
  const std::string text = ExifTagsOf(path).captureTime;
  if (text.size() < 19) return std::nullopt;
  int part[6] = {};
  const int starts[6] = {0, 5, 8, 11, 14, 17}, lengths[6] = {4, 2, 2, 2, 2, 2};
  for (int k = 0; k < 6; ++k) {
    for (int c = 0; c < lengths[k]; ++c) {
      const unsigned char digit = static_cast<unsigned char>(text[starts[k] + c]);
      if (digit < '0' || digit > '9') return std::nullopt;
      part[k] = part[k] * 10 + (digit - '0');
    }
  }
  // Cameras write blanks or zeros where they do not know the time.
  if (part[1] < 1 || part[1] > 12 || part[2] < 1 || part[2] > 31 || part[3] >= 24 ||
      part[4] >= 60 || part[5] >= 61) {
    return std::nullopt;
  }
  return DaysSince2000(part[0], part[1], part[2]) * 86400 + part[3] * 3600 + part[4] * 60 +
         part[5];
}

}  // namespace quorvel_hdr
