#include "resampling/box_shrink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace resampling {
namespace {

// How a sum of one kind of sample is kept and turned into the mean.
struct ByteMean {
  using Sample = std::uint8_t;
  // 255 x 2^31 pixels fits with room to spare.
  using Sum = std::uint64_t;
  static Sample Mean(Sum sum, std::uint64_t count) {
    // Nearest code, a half up: (sum + count / 2) / count is exact in whole
    // numbers (for an odd count no mean lies on a half).
    return static_cast<Sample>((sum + count / 2) / count);
  }
};

struct FloatMean {
  using Sample = float;
  // Double keeps the sum of a box exact for every 8-bit-sized value and
  // within a rounding of it for radiance; the mean rounds to float once.
  using Sum = double;
  static Sample Mean(Sum sum, std::uint64_t count) {
    return static_cast<Sample>(sum / static_cast<double>(count));
  }
};

// The end of the box that starts at start, factor long, on a side of side
// pixels: an edge box stops at the side's end.
int BoxEnd(int start, int factor, int side) {
  const std::int64_t end = static_cast<std::int64_t>(start) + factor;
  return end < side ? static_cast<int>(end) : side;
}

template <typename Kind, typename Image, typename View>
Image Shrink(View source, int factorX, int factorY, int threads,
             Image (*make)(int, int)) {
  using Sum = typename Kind::Sum;
  const int width = ShrunkSide(source.width, factorX);
  const int height = ShrunkSide(source.height, factorY);
  Image result = make(width, height);
  if (width == 0 || height == 0) return result;
  const std::size_t sourceStride = static_cast<std::size_t>(source.width) * 3;
  const std::size_t resultStride = static_cast<std::size_t>(width) * 3;
  ParallelFor(threads, height, 1, [&](std::int64_t begin, std::int64_t end) {
    std::vector<Sum> sums(resultStride);
    for (std::int64_t y = begin; y < end; ++y) {
      const int top = static_cast<int>(y) * factorY;
      const int bottom = BoxEnd(top, factorY, source.height);
      for (Sum& sum : sums) sum = Sum(0);
      for (int sourceY = top; sourceY < bottom; ++sourceY) {
        const auto* row = source.pixels + static_cast<std::size_t>(sourceY) * sourceStride;
        for (int x = 0; x < width; ++x) {
          const int left = x * factorX;
          const int right = BoxEnd(left, factorX, source.width);
          for (int c = 0; c < 3; ++c) {
            Sum rowSum(0);
            for (int sourceX = left; sourceX < right; ++sourceX) {
              rowSum += static_cast<Sum>(row[static_cast<std::size_t>(sourceX) * 3 + c]);
            }
            sums[static_cast<std::size_t>(x) * 3 + c] += rowSum;
          }
        }
      }
      auto* out = result.pixels.data() + static_cast<std::size_t>(y) * resultStride;
      for (int x = 0; x < width; ++x) {
        const int left = x * factorX;
        const int right = BoxEnd(left, factorX, source.width);
        const std::uint64_t count = static_cast<std::uint64_t>(right - left) *
                                    static_cast<std::uint64_t>(bottom - top);
        for (int c = 0; c < 3; ++c) {
          const std::size_t i = static_cast<std::size_t>(x) * 3 + c;
          out[i] = Kind::Mean(sums[i], count);
        }
      }
    }
  });
  return result;
}

}  // namespace

int ShrinkFactor(int sourceSide, int targetSide) {
  if (targetSide <= 0 || sourceSide <= static_cast<std::int64_t>(targetSide) * kCubicReductionLimit) {
    return 1;
  }
  return sourceSide / targetSide;
}

int ShrunkSide(int side, int factor) {
  if (side <= 0) return 0;
  return static_cast<int>((static_cast<std::int64_t>(side) + factor - 1) / factor);
}

RgbImage BoxShrinkRgb8(RgbBytesView source, int factorX, int factorY, int threads) {
  return Shrink<ByteMean, RgbImage>(source, factorX, factorY, threads, MakeUnfilledRgbImage);
}

FloatImage BoxShrinkFloats(RgbFloatsView source, int factorX, int factorY, int threads) {
  return Shrink<FloatMean, FloatImage>(source, factorX, factorY, threads,
                                       MakeUnfilledFloatImage);
}

}  // namespace resampling
}  // namespace quorvel_hdr
