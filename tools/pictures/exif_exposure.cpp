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

}  // namespace quorvel_hdr
