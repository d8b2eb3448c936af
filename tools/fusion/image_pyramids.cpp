#include "fusion/image_pyramids.h"

#include <algorithm>
#include <stdexcept>

#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace fusion {
namespace {

// Index i of a row or column n long, mirrored at both ends without
// repeating the edge (-1 -> 1, n -> n - 2); a single pixel is its own
// mirror.
int Mirrored(int i, int n) {
  if (n == 1) return 0;
  while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
  return i;
}

// The 5-tap kernel over samples[index(k)] for k = 2x - 2 .. 2x + 2, all
// channels, for columns x of a reduced row; `line` is one row of the
// source, `n` its width.
template <typename Sample>
void ReduceLine(const Sample* line, int n, int channels, float* out, int outWidth) {
  for (int x = 0; x < outWidth; ++x) {
    const int centre = 2 * x;
    int taps[5];
    for (int k = 0; k < 5; ++k) taps[k] = Mirrored(centre - 2 + k, n) * channels;
    for (int c = 0; c < channels; ++c) {
      out[x * channels + c] =
          static_cast<float>(line[taps[0] + c]) + static_cast<float>(line[taps[4] + c]) +
          4.0f * (static_cast<float>(line[taps[1] + c]) + static_cast<float>(line[taps[3] + c])) +
          6.0f * static_cast<float>(line[taps[2] + c]);
    }
  }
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
                    rows[k] = samples + Mirrored(static_cast<int>(2 * y) - 2 + k, height) * stride;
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

void ExpandRow(const FloatPlane& source, int width, int height, int y, float* out,
               float* scratch) {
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
    return source.Row(Mirrored(index, source.height));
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
  auto column = [&](int index) {
    if (index >= n) index = n - 1;
    return Mirrored(index, n) * channels;
  };
  constexpr float kScale = 1.0f / 64.0f;
  for (int x = 0; x < width; ++x) {
    const int j = x / 2;
    float* pixel = out + static_cast<std::size_t>(x) * channels;
    if (x % 2 == 0) {
      const int left = column(j - 1), middle = column(j), right = column(j + 1);
      for (int c = 0; c < channels; ++c) {
        pixel[c] = (scratch[left + c] + 6.0f * scratch[middle + c] + scratch[right + c]) * kScale;
      }
    } else {
      const int middle = column(j), right = column(j + 1);
      for (int c = 0; c < channels; ++c) {
        pixel[c] = 4.0f * (scratch[middle + c] + scratch[right + c]) * kScale;
      }
    }
  }
}

std::int64_t RowsPerBlock(int width) {
  return std::max<std::int64_t>(1, kPixelsPerBlock / std::max(1, width));
}

}  // namespace fusion
}  // namespace quorvel_hdr
