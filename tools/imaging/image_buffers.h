// The plain picture types of the imaging algorithms: flat interleaved RGB
// buffers with their size, so that any host can hand its own pictures over
// without copying them into a type of ours. A view borrows the caller's
// pixels; a buffer owns its own.
#ifndef QUORVEL_TOOLS_IMAGING_IMAGE_BUFFERS_H
#define QUORVEL_TOOLS_IMAGING_IMAGE_BUFFERS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel_hdr {
namespace imaging {

// Codes of an 8-bit channel: the length of a weighting table and of each
// response curve.
constexpr int kCodeCount = 256;

// Per code, one number: a weighting table, or one channel's response.
using CodeTable = std::array<float, kCodeCount>;

// responseCurves[c][code]: the relative exposure (radiance x time) that
// channel c's code stands for; the merge divides it by each frame's
// exposure time. Laid out as the merge's response tables are, channel 0
// first.
using ResponseCurves = std::array<CodeTable, 3>;

// width x height pixels of three bytes (channel 0, 1, 2), rows packed.
struct RgbBytesView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

// width x height pixels of three floats, rows packed.
struct RgbFloatsView {
  const float* pixels = nullptr;
  int width = 0;
  int height = 0;
};

struct RgbBytes {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 3
  RgbBytesView View() const { return {pixels.data(), width, height}; }
};

struct RgbFloats {
  int width = 0;
  int height = 0;
  std::vector<float> pixels;  // width * height * 3
  RgbFloatsView View() const { return {pixels.data(), width, height}; }
};

inline std::size_t PixelCount(int width, int height) {
  return width > 0 && height > 0
             ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
             : 0;
}

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
