#include "pictures/picture_files.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>

#include "pictures/jpeg_segments.h"
#include "pictures/picture_bounds.h"
#include "pictures/picture_codecs.h"
#include "pictures/picture_damage.h"
#include "pictures/picture_tags.h"
#include "pictures/png_salvage.h"
#include "pictures/rgbe_reader.h"
#include "support/file_checks.h"
#include "support/tool_error.h"

namespace quorvel_hdr {
namespace {

std::string StbReason() {
  const char* reason = stbi_failure_reason();
  return reason != nullptr ? reason : "unknown reason";
}

// stb writes nothing for an empty image and fails on a missing folder; both
// deserve a clearer word than "cannot write".
void RequireWritableShape(const std::string& path, int width, int height) {
  if (width <= 0 || height <= 0) {
    Fail("cannot write " + path + ": the image is empty");
  }
}

// Copies what stb decoded into an image of ours and frees stb's buffer.
template <typename Image, typename Sample>
Image TakeDecoded(const std::string& path, Sample* data, int width, int height) {
  if (data == nullptr) Fail("cannot read " + path + ": " + StbReason());
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(data, data + static_cast<std::size_t>(width) * height * 3);
  stbi_image_free(data);
  return image;
}

// The whole file: its structure is checked before it is decoded, and every
// decoder reads it from memory.
std::vector<std::uint8_t> ReadPictureFile(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) Fail("cannot read " + path + ": it is a folder");
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) Fail("cannot read " + path + ": no such file or no permission");
  const std::streamoff size = in.tellg();
  // stb counts bytes in an int.
  if (size > INT_MAX) Fail("cannot read " + path + ": the file is too large");
  std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
  in.seekg(0);
  if (size < 0 || !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    Fail("cannot read " + path);
  }
  return bytes;
}

RgbImage DecodeWithStb(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int size = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_memory(bytes.data(), size, &width, &height, &channels) == 0) {
    Fail("cannot read " + path + ": " + StbReason());
  }
  const bool wide = stbi_is_hdr_from_memory(bytes.data(), size) != 0 ||
                    stbi_is_16_bit_from_memory(bytes.data(), size) != 0;
  RequireRgb8(path, wide ? 16 : 8, channels);
  unsigned char* data = stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 3);
  return TakeDecoded<RgbImage>(path, data, width, height);
}

[[noreturn]] void RefuseFormat(const std::string& path, const std::vector<std::uint8_t>& bytes,
                               const std::string& expected) {
  Fail("cannot read " + path + ": it is not " + expected + "; it appears to be " +
       WhatItAppearsToBe(bytes.data(), bytes.size()));
}

}  // namespace

std::string ExtensionOf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension;
}

RgbImage LoadRgb8(const std::string& path, DamagedPictures damaged, std::string* damageFound) {
  return DecodeRgb8(path, ReadPictureFile(path), damaged, damageFound);
}

RgbImage DecodeRgb8(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    DamagedPictures damaged, std::string* damageFound) {
  // The content, not the name, picks the decoder; nothing but PNG and JPEG
  // reaches one.
  const PictureFormat format = SniffPictureFormat(bytes);
  if (format != PictureFormat::kPng && format != PictureFormat::kJpeg) {
    RefuseFormat(path, bytes, "a PNG or JPEG picture");
  }
  const bool fast = HasFastCodec(format);
  const bool png = format == PictureFormat::kPng;
  std::string damage = png ? FindPngDamage(bytes) : FindJpegDamage(bytes);
  if (!damage.empty() && damaged == DamagedPictures::kRefuse) {
    Fail("cannot read " + path + ": damaged (" + damage + "); --lenient reads it as far "
         "as it goes");
  }
  JpegSegments segments;
  std::string tooLarge;
  if (png) {
    tooLarge = FindPngSizeBeyondFile(bytes);
  } else {
    segments = ReadJpegSegments(bytes);
    if (segments.width > 0) {
      tooLarge = FindJpegSizeBeyondFile(bytes.size(), segments.width, segments.height);
    }
    // stb reads only the segments that were checked, and none at all of a
    // file whose segments it could not read safely.
    if (!fast && !segments.unsafe.empty()) {
      Fail("cannot read " + path + ": damaged (" + segments.unsafe + "), which this build's "
           "JPEG decoder (stb) cannot read safely");
    }
  }
  if (!tooLarge.empty()) Fail("cannot read " + path + ": " + tooLarge);
  RgbImage image;
  if (damage.empty()) {
    image = fast ? DecodeWithFastCodec(format, path, bytes, damage)
                 : DecodeWithStb(path, png ? bytes : segments.checked);
  }
  if (!damage.empty()) {
    if (damaged == DamagedPictures::kRefuse) {
      Fail("cannot read " + path + ": damaged (" + damage + "); --lenient reads it as far "
           "as it goes");
    }
    if (png) {
      image = SalvagePng(path, bytes, damage);
    } else if (image.pixels.empty()) {
      // TurboJPEG decodes what there is and fills the rest with grey; stb,
      // given the checked segments with their end-of-image marker, fills it
      // from the last values it read.
      std::string ignored;
      image = fast ? DecodeWithFastCodec(format, path, bytes, ignored)
                   : DecodeWithStb(path, segments.checked);
    }
  }
  if (damageFound != nullptr) *damageFound = damage;
  // A portrait frame is stored as the sensor saw it, on its side.
  return TurnUpright(std::move(image), ReadExifTags(bytes).orientation);
}

ExifTags ExifTagsOf(const std::string& path) {
  try {
    return ReadExifTags(ReadPictureFile(path));
  } catch (const ToolError&) {
    return {};
  }
}

std::string CaptureTimeOf(const std::string& path) { return ExifTagsOf(path).captureTime; }

FloatImage LoadHdr(const std::string& path, DamagedPictures damaged, std::string* damageFound) {
  const std::vector<std::uint8_t> bytes = ReadPictureFile(path);
  if (SniffPictureFormat(bytes) != PictureFormat::kHdr) {
    RefuseFormat(path, bytes, "a Radiance .hdr file");
  }
  std::string damage;
  FloatImage image = DecodeHdr(path, bytes, damaged, damage);
  if (damageFound != nullptr) *damageFound = damage;
  return image;
}

void WriteRgb8(const std::string& path, const RgbImage& image, const PictureWriting& writing) {
  RequireWritableShape(path, image.width, image.height);
  const PictureFormat format = FormatForName(path);
  if (HasFastCodec(format)) return EncodeWithFastCodec(format, path, image, writing);
  if (format != PictureFormat::kPng && format != PictureFormat::kJpeg) {
    FailUsage("cannot write " + path + ": 8-bit pictures are written as .png or .jpg");
  }
  // stb's own file writers ignore a failed write (a full disk gave a
  // truncated file and success), and write neither the sRGB chunk nor EXIF:
  // its bytes are gathered, tagged, and written in one piece.
  std::vector<std::uint8_t> encoded;
  const auto put = [](void* context, void* data, int size) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (size > 0) out.insert(out.end(), bytes, bytes + size);
  };
  int written = 0;
  if (format == PictureFormat::kPng) {
    // stb's own level is 8, several times slower for a few per cent. Set
    // once, as pictures may be written from several threads at a time.
    static const bool levelSet = (stbi_write_png_compression_level = 3, true);
    (void)levelSet;
    written = stbi_write_png_to_func(put, &encoded, image.width, image.height, 3,
                                     image.pixels.data(), image.width * 3);
    InsertSrgbChunk(encoded);
  } else {
    written = stbi_write_jpg_to_func(put, &encoded, image.width, image.height, 3,
                                     image.pixels.data(), writing.jpegQuality);
    InsertExifSegment(encoded, writing.captureTime);
  }
  if (written == 0) Fail("cannot write " + path);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("cannot write " + path);
  const bool whole = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
  const bool closed = std::fclose(file) == 0;
  if (!whole || !closed) Fail("cannot write " + path);
}

}  // namespace quorvel_hdr
