#include "image_files.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <stb_image.h>
#include <stb_image_write.h>

#include "picture_codecs.h"
#include "tool_error.h"
#include "worker_threads.h"

namespace quorvel_hdr {
namespace {

std::string StbReason() {
  const char* reason = stbi_failure_reason();
  return reason != nullptr ? reason : "unknown reason";
}

void RequireReadable(const std::string& path) {
  std::ifstream probe(path, std::ios::binary);
  if (!probe) Fail("cannot read " + path + ": no such file or no permission");
}

// stb writes nothing for an empty image and fails on a missing folder; both
// deserve a clearer word than "cannot write".
void RequireWritableShape(const std::string& path, int width, int height) {
  if (width <= 0 || height <= 0) {
    Fail("cannot write " + path + ": the image is empty");
  }
}

bool HostIsLittleEndian() {
  const std::uint32_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

// Black, the size given.
template <typename Image>
Image MakeBlank(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height * 3, {});
  return image;
}

template <typename Image>
Image MakeUnfilled(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  return image;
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

RgbImage MakeRgbImage(int width, int height) {
  return MakeBlank<RgbImage>(width, height);
}

FloatImage MakeFloatImage(int width, int height) {
  return MakeBlank<FloatImage>(width, height);
}

RgbImage MakeUnfilledRgbImage(int width, int height) {
  return MakeUnfilled<RgbImage>(width, height);
}

FloatImage MakeUnfilledFloatImage(int width, int height) {
  return MakeUnfilled<FloatImage>(width, height);
}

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

void RequireRadianceFileSize(const std::string& path, int width, int height) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) Fail("cannot read " + path + ": " + error.message());
  const std::uintmax_t expected = static_cast<std::uintmax_t>(width) * height * 12;
  if (size != expected) {
    Fail(path + " holds " + std::to_string(size) + " bytes, but a " +
         std::to_string(width) + "x" + std::to_string(height) +
         " radiance file holds " + std::to_string(expected));
  }
}

FloatImage ReadRadianceFile(const std::string& path, int width, int height) {
  RequireReadable(path);
  RequireRadianceFileSize(path, width, height);
  const std::size_t expected = static_cast<std::size_t>(width) * height * 12;
  std::ifstream in(path, std::ios::binary);
  FloatImage image = MakeUnfilledFloatImage(width, height);
  if (HostIsLittleEndian()) {
    // The file's layout is the host's own: read straight into the floats,
    // a slice per thread, since copying a few hundred megabytes out of the
    // page cache is itself worth spreading.
    constexpr std::int64_t kSliceBytes = std::int64_t{16} << 20;
    char* floats = reinterpret_cast<char*>(image.pixels.data());
    ParallelFor(static_cast<std::int64_t>(expected), kSliceBytes,
                [&](std::int64_t begin, std::int64_t end) {
                  std::ifstream slice(path, std::ios::binary);
                  slice.seekg(begin);
                  slice.read(floats + begin, static_cast<std::streamsize>(end - begin));
                  if (!slice) Fail("cannot read " + path);
                });
    return image;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(expected));
  in.read(reinterpret_cast<char*>(bytes.data()),
          static_cast<std::streamsize>(bytes.size()));
  if (!in) Fail("cannot read " + path);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const unsigned char* b = &bytes[i * 4];
    const std::uint32_t bits = static_cast<std::uint32_t>(b[0]) |
                               static_cast<std::uint32_t>(b[1]) << 8 |
                               static_cast<std::uint32_t>(b[2]) << 16 |
                               static_cast<std::uint32_t>(b[3]) << 24;
    std::memcpy(&image.pixels[i], &bits, 4);
  }
  return image;
}

void WriteRadianceFile(const std::string& path, const FloatImage& image) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::size_t size = image.pixels.size() * 4;
  if (HostIsLittleEndian()) {
    out.write(reinterpret_cast<const char*>(image.pixels.data()),
              static_cast<std::streamsize>(size));
  } else {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      std::uint32_t bits;
      std::memcpy(&bits, &image.pixels[i], 4);
      for (int k = 0; k < 4; ++k) {
        bytes[i * 4 + k] = static_cast<unsigned char>(bits >> (8 * k));
      }
    }
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  out.close();
  if (!out) Fail("cannot write " + path);
}

}  // namespace quorvel_hdr
