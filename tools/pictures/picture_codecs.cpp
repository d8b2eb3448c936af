#include "pictures/picture_codecs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

// The build says which libraries it found; without word, neither.
#ifndef QUORVEL_HDR_HAVE_SPNG
#define QUORVEL_HDR_HAVE_SPNG 0
#endif
#ifndef QUORVEL_HDR_HAVE_TURBOJPEG
#define QUORVEL_HDR_HAVE_TURBOJPEG 0
#endif

#if QUORVEL_HDR_HAVE_SPNG
#include <spng.h>
#endif
#if QUORVEL_HDR_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

#include "pictures/picture_files.h"
#include "pictures/picture_tags.h"
#include "support/tool_error.h"

namespace quorvel_hdr {
namespace {

// The Up filter on every row, then Huffman coding alone (zlib's
// Z_HUFFMAN_ONLY). A photograph's noise leaves deflate's string matching
// little to find: on the demo's 24-megapixel exposures this writes several
// times faster than stb's level 8 with a filter chosen per row, and the
// files come out smaller, not larger (22 MB against 38 MB for one
// exposure). Paeth, the usual choice, halves the decoding speed.
constexpr int kPngCompressionLevel = 1;
constexpr int kZlibHuffmanOnly = 2;

struct OpenFile {
  std::FILE* file = nullptr;
  ~OpenFile() {
    if (file != nullptr) std::fclose(file);
  }
};

// The decoders' shared helper; a build with neither codec needs none.
#if QUORVEL_HDR_HAVE_SPNG || QUORVEL_HDR_HAVE_TURBOJPEG
void RequireDecodableSize(const std::string& path, std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0 ||
      width * height * 3 > std::numeric_limits<std::int32_t>::max()) {
    Fail("cannot read " + path + ": the picture is too large");
  }
}
#endif

#if QUORVEL_HDR_HAVE_SPNG
struct SpngContext {
  spng_ctx* context = nullptr;
  ~SpngContext() { spng_ctx_free(context); }
};

// Channels as stb counts them: a palette counts as the channels it expands
// to, with a transparency chunk four; in a grey or RGB picture such a chunk
// names one colour as transparent and stb ignores it, as does the decoding
// to RGB here.
int PngChannels(spng_ctx* context, const spng_ihdr& header) {
  switch (header.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return 1;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_INDEXED: {
      spng_trns transparency;
      return spng_get_trns(context, &transparency) == 0 ? 4 : 3;
    }
    default: return 4;
  }
}

RgbImage DecodePng(const std::string& path, const std::vector<std::uint8_t>& bytes,
                   std::string& damage) {
  // The host has checked every chunk's CRC before (picture_damage.cpp);
  // libspng's own checks stay on. The deflate stream's Adler-32 on top took
  // a sixteenth of the decoding time and adds nothing the CRCs miss.
  SpngContext png{spng_ctx_new(SPNG_CTX_IGNORE_ADLER32)};
  if (png.context == nullptr) Fail("cannot read " + path + ": out of memory");
  spng_ihdr header{};
  int error = spng_set_crc_action(png.context, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  if (error == 0) error = spng_set_png_buffer(png.context, bytes.data(), bytes.size());
  if (error == 0) error = spng_get_ihdr(png.context, &header);
  if (error != 0) Fail("cannot read " + path + ": " + spng_strerror(error));
  RequireRgb8(path, header.bit_depth, PngChannels(png.context, header));
  RequireDecodableSize(path, header.width, header.height);
  RgbImage image = MakeUnfilledRgbImage(static_cast<int>(header.width),
                                        static_cast<int>(header.height));
  error = spng_decode_image(png.context, image.pixels.data(), image.pixels.size(),
                            SPNG_FMT_RGB8, 0);
  if (error == SPNG_EMEM) Fail("cannot read " + path + ": out of memory");
  if (error != 0) {
    damage = std::string("libspng: ") + spng_strerror(error);
    return RgbImage{};
  }
  return image;
}

void EncodePng(const std::string& path, const RgbImage& image) {
  SpngContext png{spng_ctx_new(SPNG_CTX_ENCODER)};
  if (png.context == nullptr) Fail("cannot write " + path + ": out of memory");
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(image.width);
  header.height = static_cast<std::uint32_t>(image.height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  OpenFile file{std::fopen(path.c_str(), "wb")};
  if (file.file == nullptr) Fail("cannot write " + path);
  int error = spng_set_png_file(png.context, file.file);
  if (error == 0) error = spng_set_ihdr(png.context, &header);
  if (error == 0) error = spng_set_srgb(png.context, 0);  // perceptual intent
  if (error == 0) {
    error = spng_set_option(png.context, SPNG_IMG_COMPRESSION_LEVEL, kPngCompressionLevel);
  }
  if (error == 0) {
    error = spng_set_option(png.context, SPNG_IMG_COMPRESSION_STRATEGY, kZlibHuffmanOnly);
  }
  if (error == 0) error = spng_set_option(png.context, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
  if (error == 0) {
    error = spng_encode_image(png.context, image.pixels.data(), image.pixels.size(),
                              SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  }
  const bool closed = std::fclose(file.file) == 0;
  file.file = nullptr;
  if (error != 0) Fail("cannot write " + path + ": " + spng_strerror(error));
  if (!closed) Fail("cannot write " + path);
}
#endif

#if QUORVEL_HDR_HAVE_TURBOJPEG
struct TurboJpeg {
  tjhandle handle = nullptr;
  ~TurboJpeg() {
    if (handle != nullptr) tjDestroy(handle);
  }
};

RgbImage DecodeJpeg(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& damage) {
  TurboJpeg jpeg{tjInitDecompress()};
  if (jpeg.handle == nullptr) Fail("cannot read " + path + ": " + tjGetErrorStr2(nullptr));
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(jpeg.handle, bytes.data(), static_cast<unsigned long>(bytes.size()),
                          &width, &height, &subsampling, &colourspace) != 0) {
    // A warning (stray bytes between the header's segments, say) leaves
    // the header read.
    if (tjGetErrorCode(jpeg.handle) != TJERR_WARNING || width <= 0 || height <= 0) {
      Fail("cannot read " + path + ": " + tjGetErrorStr2(jpeg.handle));
    }
    damage = std::string("TurboJPEG: ") + tjGetErrorStr2(jpeg.handle);
  }
  const int channels = colourspace == TJCS_GRAY ? 1
                       : colourspace == TJCS_CMYK || colourspace == TJCS_YCCK ? 4
                                                                                : 3;
  RequireRgb8(path, 8, channels);
  RequireDecodableSize(path, width, height);
  // Cleared first: a stream cut short leaves rows the decoder may not reach.
  RgbImage image = MakeRgbImage(width, height);
  // A warning (a stream cut short or damaged) still leaves a picture, the
  // rest grey; whether to take it is the caller's choice.
  if (tjDecompress2(jpeg.handle, bytes.data(), static_cast<unsigned long>(bytes.size()),
                    image.pixels.data(), width, 0, height, TJPF_RGB, 0) != 0) {
    if (tjGetErrorCode(jpeg.handle) != TJERR_WARNING) {
      Fail("cannot read " + path + ": " + tjGetErrorStr2(jpeg.handle));
    }
    if (damage.empty()) damage = std::string("TurboJPEG: ") + tjGetErrorStr2(jpeg.handle);
  }
  return image;
}

void EncodeJpeg(const std::string& path, const RgbImage& image, const PictureWriting& writing) {
  TurboJpeg jpeg{tjInitCompress()};
  if (jpeg.handle == nullptr) Fail("cannot write " + path + ": " + tjGetErrorStr2(nullptr));
  unsigned char* encoded = nullptr;
  unsigned long size = 0;
  if (tjCompress2(jpeg.handle, image.pixels.data(), image.width, 0, image.height, TJPF_RGB,
                  &encoded, &size, TJSAMP_444, writing.jpegQuality, 0) != 0) {
    tjFree(encoded);
    Fail("cannot write " + path + ": " + tjGetErrorStr2(jpeg.handle));
  }
  // The EXIF segment goes in between TurboJPEG's first segments and the rest.
  const std::vector<std::uint8_t> exif = ExifSegment(writing.captureTime);
  const std::size_t place = ExifSegmentPlace(encoded, size);
  OpenFile file{std::fopen(path.c_str(), "wb")};
  const bool written = file.file != nullptr &&
                       std::fwrite(encoded, 1, place, file.file) == place &&
                       std::fwrite(exif.data(), 1, exif.size(), file.file) == exif.size() &&
                       std::fwrite(encoded + place, 1, size - place, file.file) == size - place &&
                       std::fclose(file.file) == 0;
  file.file = nullptr;
  tjFree(encoded);
  if (!written) Fail("cannot write " + path);
}
#endif

}  // namespace

void RequireRgb8(const std::string& path, int bitsPerChannel, int channels) {
  if (bitsPerChannel > 8) {
    Fail(path + " is not 8-bit RGB: it holds more than 8 bits per channel");
  }
  if (channels != 3) {
    Fail(path + " is not 8-bit RGB: it has " + std::to_string(channels) +
         (channels == 1 ? " channel" : " channels"));
  }
}

PictureFormat FormatForName(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  if (extension == ".png") return PictureFormat::kPng;
  if (extension == ".jpg" || extension == ".jpeg") return PictureFormat::kJpeg;
  return PictureFormat::kOther;
}

bool HasFastCodec(PictureFormat format) {
  switch (format) {
    case PictureFormat::kPng: return QUORVEL_HDR_HAVE_SPNG != 0;
    case PictureFormat::kJpeg: return QUORVEL_HDR_HAVE_TURBOJPEG != 0;
    default: return false;
  }
}

RgbImage DecodeWithFastCodec(PictureFormat format, const std::string& path,
                             const std::vector<std::uint8_t>& bytes, std::string& damage) {
#if QUORVEL_HDR_HAVE_SPNG
  if (format == PictureFormat::kPng) return DecodePng(path, bytes, damage);
#endif
#if QUORVEL_HDR_HAVE_TURBOJPEG
  if (format == PictureFormat::kJpeg) return DecodeJpeg(path, bytes, damage);
#endif
  (void)format;
  (void)bytes;
  (void)damage;
  Fail("cannot read " + path + ": no decoder for it in this build");
}

void EncodeWithFastCodec(PictureFormat format, const std::string& path,
                         const RgbImage& image, const PictureWriting& writing) {
#if QUORVEL_HDR_HAVE_SPNG
  if (format == PictureFormat::kPng) return EncodePng(path, image);
#endif
#if QUORVEL_HDR_HAVE_TURBOJPEG
  if (format == PictureFormat::kJpeg) return EncodeJpeg(path, image, writing);
#endif
  (void)format;
  (void)image;
  (void)writing;
  Fail("cannot write " + path + ": no encoder for it in this build");
}

std::string PictureCodecNames() {
  std::string png = "stb_image", jpeg = "stb_image";
#if QUORVEL_HDR_HAVE_SPNG
  png = "libspng " + std::to_string(SPNG_VERSION_MAJOR) + "." +
        std::to_string(SPNG_VERSION_MINOR) + "." + std::to_string(SPNG_VERSION_PATCH);
#endif
#if QUORVEL_HDR_HAVE_TURBOJPEG
  jpeg = "TurboJPEG";
#endif
  return "PNG through " + png + ", JPEG through " + jpeg;
}

}  // namespace quorvel_hdr
