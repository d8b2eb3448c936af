#include "pictures/exif_exposure.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "pictures/picture_tags.h"

namespace quorvel_hdr {
namespace {

// libexif finds the EXIF of a JPEG itself; a PNG's eXIf chunk holds the
// bare TIFF data, which it reads behind the "Exif\0\0" of an APP1 segment.
ExifData* LoadExifData(const std::string& path) {
  ExifData* data = exif_data_new_from_file(path.c_str());
  if (data != nullptr) return data;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  const ExifBlock block = FindExifBlock(bytes);
  if (block.size == 0 || bytes.empty() || bytes[0] == 0xFF) return nullptr;
  std::vector<std::uint8_t> segment(std::begin(kExifPrefix), std::end(kExifPrefix));
  segment.insert(segment.end(), bytes.begin() + static_cast<std::ptrdiff_t>(block.offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(block.offset + block.size));
  return exif_data_new_from_data(segment.data(), static_cast<unsigned int>(segment.size()));
}

}  // namespace

std::optional<ExposureTime> ReadExifExposureTime(const std::string& path) {
  ExifData* data = LoadExifData(path);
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
  ExifData* data = LoadExifData(path);
  if (data == nullptr) return std::nullopt;
  std::optional<std::int64_t> when;
  ExifEntry* entry = exif_data_get_entry(data, EXIF_TAG_DATE_TIME_ORIGINAL);
  if (entry != nullptr && entry->format == EXIF_FORMAT_ASCII && entry->size >= 19) {
    int part[6] = {};
    bool wellFormed = true;
    const int starts[6] = {0, 5, 8, 11, 14, 17}, lengths[6] = {4, 2, 2, 2, 2, 2};
    for (int k = 0; k < 6 && wellFormed; ++k) {
      for (int c = 0; c < lengths[k]; ++c) {
        const unsigned char digit = entry->data[starts[k] + c];
        if (digit < '0' || digit > '9') wellFormed = false;
        part[k] = part[k] * 10 + (digit - '0');
      }
    }
    // Cameras write blanks or zeros where they do not know the time.
    if (wellFormed && part[1] >= 1 && part[1] <= 12 && part[2] >= 1 && part[2] <= 31 &&
        part[3] < 24 && part[4] < 60 && part[5] < 61) {
      when = DaysSince2000(part[0], part[1], part[2]) * 86400 + part[3] * 3600 + part[4] * 60 +
             part[5];
    }
  }
  exif_data_unref(data);
  return when;
}

}  // namespace quorvel_hdr
