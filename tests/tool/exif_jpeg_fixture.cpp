#include "exif_jpeg_fixture.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/temp_dir.h"

namespace quorvel_test {
namespace {

void AppendBytes(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* begin = static_cast<const std::uint8_t*>(data);
  bytes->insert(bytes->end(), begin, begin + size);
}

std::vector<std::uint8_t> ExifBlock(std::uint32_t numerator, std::uint32_t denominator,
                                    const char* captured) {
  ExifData* data = exif_data_new();
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  ExifEntry* entry = exif_entry_new();
  entry->tag = EXIF_TAG_EXPOSURE_TIME;
  entry->format = EXIF_FORMAT_RATIONAL;
  entry->components = 1;
  entry->size = 8;
  // The entry's memory is released by libexif's default allocator (free).
  entry->data = static_cast<unsigned char*>(std::calloc(1, 8));
  exif_set_rational(entry->data, EXIF_BYTE_ORDER_INTEL, ExifRational{numerator, denominator});
  exif_content_add_entry(data->ifd[EXIF_IFD_EXIF], entry);
  exif_entry_unref(entry);
  if (captured != nullptr) {
    ExifEntry* date = exif_entry_new();
    date->tag = EXIF_TAG_DATE_TIME_ORIGINAL;
    date->format = EXIF_FORMAT_ASCII;
    date->components = std::strlen(captured) + 1;
    date->size = static_cast<unsigned int>(date->components);
    date->data = static_cast<unsigned char*>(std::calloc(1, date->size));
    std::memcpy(date->data, captured, date->size - 1);
    exif_content_add_entry(data->ifd[EXIF_IFD_EXIF], date);
    exif_entry_unref(date);
  }
  unsigned char* saved = nullptr;
  unsigned int length = 0;
  exif_data_save_data(data, &saved, &length);
  std::vector<std::uint8_t> block(saved, saved + length);
  std::free(saved);
  exif_data_unref(data);
  return block;
}

}  // namespace

void WriteJpegWithExposureTime(const std::string& path,
                               const quorvel_hdr::RgbImage& picture,
                               std::uint32_t numerator, std::uint32_t denominator,
                               const char* captured) {
  std::vector<std::uint8_t> jpeg;
  if (stbi_write_jpg_to_func(AppendBytes, &jpeg, picture.width, picture.height, 3,
                             picture.pixels.data(), 95) == 0 ||
      jpeg.size() < 2) {
    throw std::runtime_error("cannot encode a JPEG");
  }
  const std::vector<std::uint8_t> exif = ExifBlock(numerator, denominator, captured);
  const std::size_t segmentLength = exif.size() + 2;
  std::vector<std::uint8_t> file(jpeg.begin(), jpeg.begin() + 2);
  file.push_back(0xFF);
  file.push_back(0xE1);
  file.push_back(static_cast<std::uint8_t>(segmentLength >> 8));
  file.push_back(static_cast<std::uint8_t>(segmentLength & 0xFF));
  file.insert(file.end(), exif.begin(), exif.end());
  file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
  WriteWholeFile(path, file.data(), file.size());
}

}  // namespace quorvel_test
