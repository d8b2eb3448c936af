// Reading and writing the picture formats the host deals in. PNG and JPEG
// go through libspng and TurboJPEG where the build has them, else through
// stb_image and stb_image_write (picture_codecs.h); Radiance .hdr files are
// read by stb_image and written by rgbe_writer.cpp; the radiance file is the libraries' own
// headerless layout (three little-endian floats per pixel).
#ifndef QUORVEL_TOOLS_IMAGE_FILES_H
#define QUORVEL_TOOLS_IMAGE_FILES_H

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvel_hdr {

// Leaves new elements of a vector uninitialised: a picture about to be
// written over in full need not be cleared first, and its pages are then
// first touched by the threads that fill it rather than all by one (at
// photo sizes clearing alone took a quarter of a second per radiance image).
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using PixelVector = std::vector<T, UninitialisedAllocator<T>>;

// PackedRgb8: width x height pixels of three bytes, rows packed.
struct RgbImage {
  int width = 0;
  int height = 0;
  PixelVector<std::uint8_t> pixels;
};

// width x height pixels of three floats, rows packed.
struct FloatImage {
  int width = 0;
  int height = 0;
  PixelVector<float> pixels;
};

// Black, the size given.
RgbImage MakeRgbImage(int width, int height);
FloatImage MakeFloatImage(int width, int height);
// The size given, every sample left for the caller to write.
RgbImage MakeUnfilledRgbImage(int width, int height);
FloatImage MakeUnfilledFloatImage(int width, int height);

// PNG or JPEG with exactly three 8-bit channels; anything else (grey, alpha,
// 16-bit, a file that is no picture) is refused with a message saying why.
RgbImage LoadRgb8(const std::string& path);

// Radiance RGBE (.hdr) as floats.
FloatImage LoadHdr(const std::string& path);

// The extension picks the codec: .png, .jpg/.jpeg.
void WriteRgb8(const std::string& path, const RgbImage& image);

// Radiance RGBE, which common viewers open, with run-length coded rows;
// the rows are encoded on several threads. Negative and NaN samples are
// written as 0; infinite ones, and any of 2^127 or more, as the largest
// value the format holds (just below 2^127).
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
