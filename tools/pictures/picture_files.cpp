#include "pictures/picture_files.h"

#include <cctype>
#include <filesystem>

#include <stb_image.h>
#include <stb_image_write.h>

#include "pictures/picture_codecs.h"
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

}  // namespace

std::string ExtensionOf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension;
}

RgbImage LoadRgb8(const std::string& path) {
  RequireReadable(path);
  // The content, not the name, picks the decoder, as stb does.
  const PictureFormat format = SniffPictureFormat(path);
  if (HasFastCodec(format)) return DecodeWithFastCodec(format, path);
  int width = 0, height = 0, channels = 0;
  if (stbi_info(path.c_str(), &width, &height, &channels) == 0) {
    Fail("cannot read " + path + ": " + StbReason());
  }
  const bool wide = stbi_is_hdr(path.c_str()) != 0 || stbi_is_16_bit(path.c_str()) != 0;
  RequireRgb8(path, wide ? 16 : 8, channels);
  unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
  return TakeDecoded<RgbImage>(path, data, width, height);
}

FloatImage LoadHdr(const std::string& path) {
  RequireReadable(path);
  if (stbi_is_hdr(path.c_str()) == 0) {
    Fail("cannot read " + path + ": not a Radiance .hdr file");
  }
  int width = 0, height = 0, channels = 0;
  float* data = stbi_loadf(path.c_str(), &width, &height, &channels, 3);
  return TakeDecoded<FloatImage>(path, data, width, height);
}

void WriteRgb8(const std::string& path, const RgbImage& image) {
  RequireWritableShape(path, image.width, image.height);
  const PictureFormat format = FormatForName(path);
  if (HasFastCodec(format)) return EncodeWithFastCodec(format, path, image);
  int written = 0;
  if (format == PictureFormat::kPng) {
    // stb's own level is 8, several times slower for a few per cent. Set
    // once, as pictures may be written from several threads at a time.
    static const bool levelSet = (stbi_write_png_compression_level = 3, true);
    (void)levelSet;
    written = stbi_write_png(path.c_str(), image.width, image.height, 3,
                             image.pixels.data(), image.width * 3);
  } else if (format == PictureFormat::kJpeg) {
    written = stbi_write_jpg(path.c_str(), image.width, image.height, 3,
                             image.pixels.data(), kJpegQuality);
  } else {
    FailUsage("cannot write " + path + ": 8-bit pictures are written as .png or .jpg");
  }
  if (written == 0) Fail("cannot write " + path);
}

}  // namespace quorvel_hdr
