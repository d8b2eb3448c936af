#include "exif_jpeg_fixture.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "pictures/picture_damage.h"
#include "pictures/picture_files.h"
#include "pictures/picture_tags.h"
#include "support/temp_dir.h"

namespace quorvel_test {
namespace {

void AppendBytes(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* begin = static_cast<const std::uint8_t*>(data);
  bytes->insert(bytes->end(), begin, begin + size);
}

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A new entry in data's ifd, its data zeroed and returned for the value;
// the content holds the entry, and libexif's default allocator frees the
// data (free) with it.
unsigned char* AddEntry(ExifData* data, ExifIfd ifd, ExifTag tag, ExifFormat format,
                        unsigned long components, unsigned int size) {
  ExifEntry* entry = exif_entry_new();
  entry->tag = tag;
  entry->format = format;
  entry->components = components;
  entry->size = size;
  entry->data = static_cast<unsigned char*>(std::calloc(1, size));
  exif_content_add_entry(data->ifd[ifd], entry);
  exif_entry_unref(entry);
  return entry->data;
}

// libexif's block, "Exif\0\0" and the TIFF structure, as a JPEG's APP1
// segment holds it.
std::vector<std::uint8_t> ExifBlock(std::uint32_t numerator, std::uint32_t denominator,
                                    const char* captured, int orientation) {
  ExifData* data = exif_data_new();
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  if (orientation != 1) {
    exif_set_short(AddEntry(data, EXIF_IFD_0, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, 1, 2),
                   EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(orientation));
  }
  exif_set_rational(AddEntry(data, EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME, EXIF_FORMAT_RATIONAL, 1, 8),
                    EXIF_BYTE_ORDER_INTEL, ExifRational{numerator, denominator});
  if (captured != nullptr) {
    const std::size_t length = std::strlen(captured) + 1;  // with its NUL
    std::memcpy(AddEntry(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_FORMAT_ASCII, length,
                         static_cast<unsigned int>(length)),
                captured, length - 1);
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
                               const char* captured, int orientation) {
  std::vector<std::uint8_t> jpeg;
  if (stbi_write_jpg_to_func(AppendBytes, &jpeg, picture.width, picture.height, 3,
                             picture.pixels.data(), 95) == 0 ||
      jpeg.size() < 2) {
    throw std::runtime_error("cannot encode a JPEG");
  }
  const std::vector<std::uint8_t> exif = ExifBlock(numerator, denominator, captured, orientation);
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

std::vector<std::uint8_t> ExifTiff(std::uint32_t numerator, std::uint32_t denominator,
                                   const char* captured, int orientation) {
  const std::vector<std::uint8_t> block = ExifBlock(numerator, denominator, captured, orientation);
  const std::size_t prefix = sizeof quorvel_hdr::kExifPrefix;
  if (block.size() < prefix ||
      !std::equal(block.begin(), block.begin() + prefix, std::begin(quorvel_hdr::kExifPrefix))) {
    throw std::runtime_error("libexif's block does not start with Exif\\0\\0");
  }
  return std::vector<std::uint8_t>(block.begin() + prefix, block.end());
}

std::vector<std::uint8_t> WithExifChunk(std::vector<std::uint8_t> png,
                                        const std::vector<std::uint8_t>& tiff) {
  std::vector<std::uint8_t> chunk;
  PutBig32(chunk, static_cast<std::uint32_t>(tiff.size()));
  for (char c : {'e', 'X', 'I', 'f'}) chunk.push_back(static_cast<std::uint8_t>(c));
  chunk.insert(chunk.end(), tiff.begin(), tiff.end());
  PutBig32(chunk, quorvel_hdr::Crc32(chunk.data() + 4, chunk.size() - 4));
  // The signature (8 bytes) and IHDR (25) come first.
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  return png;
}

void WritePngWithExif(const std::string& path, const quorvel_hdr::RgbImage& picture,
                      const std::vector<std::uint8_t>& tiff) {
  quorvel_hdr::WriteRgb8(path, picture);
  const std::vector<std::uint8_t> png = WithExifChunk(ReadWholeFile(path), tiff);
  WriteWholeFile(path, png.data(), png.size());
}

quorvel_hdr::RgbImage StoredForOrientation(const quorvel_hdr::RgbImage& upright, int orientation) {
  if (orientation != 6 && orientation != 8) {
    throw std::invalid_argument("StoredForOrientation: 6 or 8");
  }
  const int w = upright.width, h = upright.height;
  quorvel_hdr::RgbImage stored = quorvel_hdr::MakeRgbImage(h, w);
  for (int y = 0; y < w; ++y) {
    for (int x = 0; x < h; ++x) {
      // 6: stored row y is upright column w-1-y, top to bottom; 8: upright
      // column y, bottom to top.
      const int column = orientation == 6 ? w - 1 - y : y;
      const int row = orientation == 6 ? x : h - 1 - x;
      std::memcpy(&stored.pixels[(static_cast<std::size_t>(y) * h + x) * 3],
                  &upright.pixels[(static_cast<std::size_t>(row) * w + column) * 3], 3);
    }
  }
  return stored;
}

}  // namespace quorvel_test
