// The host's two kinds of picture in memory: 8-bit RGB as the merge takes
// its exposures and the rescale its byte buffers, and three floats per pixel
// as the merge writes radiance; and views of either, which borrow pixels
// that someone else owns (a frame the alignment crops, a host's own buffer).
// Every room uses them, so they live apart from any file format.
#ifndef QUORVEL_TOOLS_IMAGING_IMAGE_TYPES_H
#define QUORVEL_TOOLS_IMAGING_IMAGE_TYPES_H

#include <cstddef>
#include <cstdint>
#include <memory>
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

// width x height pixels of three bytes (channel 0, 1, 2), rows packed, as
// borrowed by an algorithm that only reads them.
struct RgbBytesView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

// width x height pixels of three floats, rows packed, borrowed.
struct RgbFloatsView {
  const float* pixels = nullptr;
  int width = 0;
  int height = 0;
};

// PackedRgb8: width x height pixels of three bytes, rows packed.
struct RgbImage {
  int width = 0;
  int height = 0;
  PixelVector<std::uint8_t> pixels;
  RgbBytesView View() const { return {pixels.data(), width, height}; }
};

// width x height pixels of three floats, rows packed.
struct FloatImage {
  int width = 0;
  int height = 0;
  PixelVector<float> pixels;
  RgbFloatsView View() const { return {pixels.data(), width, height}; }
};

// width x height, or 0 when either side is not positive.
inline std::size_t PixelCount(int width, int height) {
  return width > 0 && height > 0
             ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
             : 0;
}

namespace image_types_detail {

template <typename Image>
Image Make(int width, int height, bool cleared) {
  Image image;
  image.width = width;
  image.height = height;
  const std::size_t samples = PixelCount(width, height) * 3;
  if (cleared) {
    image.pixels.assign(samples, {});
  } else {
    image.pixels.resize(samples);
  }
  return image;
}

}  // namespace image_types_detail

// Black, the size given.
inline RgbImage MakeRgbImage(int width, int height) {
  return image_types_detail::Make<RgbImage>(width, height, true);
}
inline FloatImage MakeFloatImage(int width, int height) {
  return image_types_detail::Make<FloatImage>(width, height, true);
}

// The size given, every sample left for the caller to write.
inline RgbImage MakeUnfilledRgbImage(int width, int height) {
  return image_types_detail::Make<RgbImage>(width, height, false);
}
inline FloatImage MakeUnfilledFloatImage(int width, int height) {
  return image_types_detail::Make<FloatImage>(width, height, false);
}

}  // namespace quorvel_hdr

#endif
