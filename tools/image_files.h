// Reading and writing the picture formats the host deals in. PNG and JPEG
// go through libspng and TurboJPEG where the build has them, else through
// stb_image and stb_image_write (picture_codecs.h); Radiance .hdr files are
// read by stb_image and written by rgbe_writer.cpp; the radiance file is the libraries' own
// headerless layout (three little-endian floats per pixel).
#ifndef QUORVEL_TOOLS_IMAGE_FILES_H
#define QUORVEL_TOOLS_IMAGE_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel_hdr {

// PackedRgb8: width x height pixels of three bytes, rows packed.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// width x height pixels of three floats, rows packed.
struct FloatImage {
  int width = 0;
  int height = 0;
  std::vector<float> pixels;
};

RgbImage MakeRgbImage(int width, int height);
FloatImage MakeFloatImage(int width, int height);

// PNG or JPEG with exactly three 8-bit channels; anything else (grey, alpha,
// 16-bit, a file that is no picture) is refused with a message saying why.
RgbImage LoadRgb8(const std::string& path);

// Radiance RGBE (.hdr) as floats.
FloatImage LoadHdr(const std::string& path);

// The extension picks the codec: .png, .jpg/.jpeg.
void WriteRgb8(const std::string& path, const RgbImage& image);

// Radiance RGBE, which common viewers open, with run-length coded rows;
// the rows are encoded on several threads. Negative and NaN samples are
// written as 0, infinite ones as the largest float.
void WriteHdr(const std::string& path, const FloatImage& image);

// A radiance file does not store its size: the host must know it, and
// checks it against the file's length.
void RequireRadianceFileSize(const std::string& path, int width, int height);
FloatImage ReadRadianceFile(const std::string& path, int width, int height);
void WriteRadianceFile(const std::string& path, const FloatImage& image);

// Lower-case extension with its dot ("" when there is none).
std::string ExtensionOf(const std::string& path);

}  // namespace quorvel_hdr

#endif
