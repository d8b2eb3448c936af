#include "fusion/image_pyramids.h"

#include <algorithm>
#include <stdexcept>

#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace fusion {
namespace {

// The row pass of a reduction: the 5-tap kernel over line[2x - 2 .. 2x + 2]
// for each column x of the reduced row, all channels; `line` is one row of
// the source, n pixels wide. Away from the borders the taps need no
// mirroring, and the sum is the same expression either way.
void ReduceLine(const float* line, int n, int channels, float* out, int outWidth) {
  auto pixel = [&](int x, const int taps[5]) {
    for (int c = 0; c < channels; ++c) {
      out[x * channels + c] = line[taps[0] + c] + line[taps[4] + c] +
                              4.0f * (line[taps[1] + c] + line[taps[3] + c]) +
                              6.0f * line[taps[2] + c];
    }
  };
  auto mirrored = [&](int x) {
    int taps[5];
    for (int k = 0; k < 5; ++k) taps[k] = MirroredIndex(2 * x - 2 + k, n) * channels;
    pixel(x, taps);
  };
  const int interiorEnd = std::max(1, std::min(outWidth, (n - 3) / 2 + 1));
  int x = 0;
  for (; x < std::min(1, outWidth); ++x) mirrored(x);
  for (; x < interiorEnd; ++x) {
    const int first = (2 * x - 2) * channels;
    const int taps[5] = {first, first + channels, first + 2 * channels, first + 3 * channels,
                         first + 4 * channels};
    pixel(x, taps);
  }
  for (; x < outWidth; ++x) mirrored(x);
}

// Reduces any plane of samples: the column pass into a row of the source's
// width, then the row pass; scale makes the kernel's sum of 256 one (and,
// for codes, divides by 255 too).
template <typename Sample>
FloatPlane Reduce(const Sample* samples, int width, int height, int channels, float scale,
                  int threads) {
  if (width < 1 || height < 1) throw std::invalid_argument("a pyramid level needs pixels");
  FloatPlane reduced = MakeUnfilledPlane(ReducedSide(width), ReducedSide(height), channels);
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  ParallelFor(threads, reduced.height, RowsPerBlock(reduced.width),
              [&](std::int64_t begin, std::int64_t end) {
                std::vector<float> column(stride);
                for (std::int64_t y = begin; y < end; ++y) {
                  const Sample* rows[5];
                  for (int k = 0; k < 5; ++k) {
                    const int row = MirroredIndex(static_cast<int>(2 * y) - 2 + k, height);
                    rows[k] = samples + row * stride;
                  }
                  for (std::size_t i = 0; i < stride; ++i) {
                    column[i] = static_cast<float>(rows[0][i]) + static_cast<float>(rows[4][i]) +
                                4.0f * (static_cast<float>(rows[1][i]) +
                                        static_cast<float>(rows[3][i])) +
                                6.0f * static_cast<float>(rows[2][i]);
                  }
                  float* out = reduced.Row(static_cast<int>(y));
                  ReduceLine(column.data(), width, channels, out, reduced.width);
                  const std::size_t outSamples =
                      static_cast<std::size_t>(reduced.width) * channels;
                  for (std::size_t i = 0; i < outSamples; ++i) out[i] *= scale;
                }
              });
  return reduced;
}

// The row pass of an expansion: position x of the parent's row from the
// level's column sums (`line`, n pixels), 1 6 1 at even positions and 4 4
// at odd ones, over 64 for both passes. The interior and the borders write
// the same expressions, so a position gives the same bits either way.
constexpr float kExpandScale = 1.0f / 64.0f;

void ExpandAtBorder(const float* line, int n, int channels, int x, float* out) {
  auto column = [&](int index) {
    if (index >= n) index = n - 1;
    return MirroredIndex(index, n) * channels;
  };
  const int j = x / 2;
  const int left = column(j - 1), middle = column(j), right = column(j + 1);
  float* target = out + static_cast<std::size_t>(x) * channels;
  for (int c = 0; c < channels; ++c) {
    target[c] = x % 2 == 0
                    ? (line[left + c] + 6.0f * line[middle + c] + line[right + c]) * kExpandScale
                    : 4.0f * (line[middle + c] + line[right + c]) * kExpandScale;
  }
}

template <int Channels>
void ExpandInterior(const float* line, int n, float* out) {
  for (int j = 1; j <= n - 2; ++j) {
    const float* left = line + (j - 1) * Channels;
    const float* middle = left + Channels;
    const float* right = middle + Channels;
    float* even = out + static_cast<std::size_t>(2 * j) * Channels;
    float* odd = even + Channels;
    for (int c = 0; c < Channels; ++c) {
      even[c] = (left[c] + 6.0f * middle[c] + right[c]) * kExpandScale;
      odd[c] = 4.0f * (middle[c] + right[c]) * kExpandScale;
    }
  }
}

}  // namespace

FloatPlane MakeUnfilledPlane(int width, int height, int channels) {
  FloatPlane plane;
  plane.width = width;
  plane.height = height;
  plane.channels = channels;
  plane.samples.resize(PixelCount(width, height) * static_cast<std::size_t>(channels));
  return plane;
}

int TopLevel(int width, int height) {
  int side = std::min(width, height);
  int top = 0;
  while (side >= 2) {
    side /= 2;
    ++top;
  }
  return top;
}

FloatPlane ReducePlane(const FloatPlane& source, int threads) {
  return Reduce(source.samples.data(), source.width, source.height, source.channels,
                1.0f / 256.0f, threads);
}

FloatPlane ReduceCodes(const RgbBytesView& source, int threads) {
  // Integer sums of at most 255 * 256 are exact in a float.
  return Reduce(source.pixels, source.width, source.height, 3, 1.0f / (255.0f * 256.0f),
                threads);
}

void ExpandRow(const FloatPlane& source, int width, int y, float* out, float* scratch) {
  // On the parent's grid the level's pixels sit at the even positions with
  // zeros between: an even position takes 1 6 1 of its three neighbours on
  // the level, an odd one 4 4 of the two beside it. Before the first pixel
  // lies its mirror (the second), after the last the last itself, whatever
  // the parent's parity: OpenCV's pyrUp does the same, so that our blends
  // and its MergeMertens agree at the borders too.
  const int channels = source.channels;
  const std::size_t stride = static_cast<std::size_t>(source.width) * channels;
  const int i = y / 2;
  auto row = [&](int index) {
    if (index >= source.height) index = source.height - 1;
    return source.Row(MirroredIndex(index, source.height));
  };
  if (y % 2 == 0) {
    const float* above = row(i - 1);
    const float* centre = row(i);
    const float* below = row(i + 1);
    for (std::size_t k = 0; k < stride; ++k) scratch[k] = above[k] + 6.0f * centre[k] + below[k];
  } else {
    const float* centre = row(i);
    const float* below = row(i + 1);
    for (std::size_t k = 0; k < stride; ++k) scratch[k] = 4.0f * (centre[k] + below[k]);
  }
  const int n = source.width;
  // Pixels j - 1 .. j + 1 of the level all exist for 1 <= j <= n - 2,
  // which gives positions 2 .. 2n - 3; the rest lie at the borders.
  int x = 0;
  for (; x < std::min(2, width); ++x) ExpandAtBorder(scratch, n, channels, x, out);
  if (n >= 3) {
    if (channels == 3) {
      ExpandInterior<3>(scratch, n, out);
    } else {
      ExpandInterior<1>(scratch, n, out);
    }
    x = 2 * (n - 1);
  }
  for (; x < width; ++x) ExpandAtBorder(scratch, n, channels, x, out);
}

std::int64_t RowsPerBlock(int width) {
  return std::max<std::int64_t>(1, kPixelsPerBlock / std::max(1, width));
}

}  // namespace fusion
}  // namespace quorvel_hdr
