#include "imaging/merge_accuracy.h"

#include <algorithm>
#include <cmath>

#include "imaging/order_statistics.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace {

double Percentile(const PixelVector<double>& values, double fraction) {
  if (values.empty()) return 0.0;
  return NthSmallest(
      values.data(), values.size(),
      static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1)));
}

struct PixelCoverage {
  bool captured = false;  // all three codes usable in some exposure
  bool fallback = false;  // some channel usable in none
};

PixelCoverage CoverageOf(const std::vector<RgbImage>& exposures, std::size_t p) {
  PixelCoverage coverage;
  bool channelUnweighted[3] = {true, true, true};
  for (const RgbImage& exposure : exposures) {
    const std::uint8_t* codes = &exposure.pixels[p * 3];
    bool inside = true;
    for (int c = 0; c < 3; ++c) {
      const bool usable = codes[c] > 0 && codes[c] < 255;
      if (usable) channelUnweighted[c] = false;
      inside = inside && usable;
    }
    coverage.captured = coverage.captured || inside;
  }
  coverage.fallback = channelUnweighted[0] || channelUnweighted[1] || channelUnweighted[2];
  return coverage;
}

}  // namespace

MergeAccuracy MeasureMergeAccuracy(const FloatImage& truth,
                                   const FloatImage& merged,
                                   const std::vector<RgbImage>& exposures) {
  MergeAccuracy accuracy;
  const std::int64_t pixelCount = static_cast<std::int64_t>(truth.pixels.size() / 3);
  accuracy.pixelCount = pixelCount;
  // First the captured pixels per block, so that each block then writes
  // its errors to a place of its own in one array.
  const std::int64_t blocks = (pixelCount + kPixelsPerBlock - 1) / kPixelsPerBlock;
  std::vector<std::int64_t> captured(static_cast<std::size_t>(blocks), 0);
  std::vector<std::int64_t> fallback(static_cast<std::size_t>(blocks), 0);
  ParallelFor(pixelCount, kPixelsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    // Counted locally: neighbouring blocks' totals share a cache line.
    std::int64_t capturedHere = 0, fallbackHere = 0;
    for (std::int64_t p = begin; p < end; ++p) {
      const PixelCoverage coverage = CoverageOf(exposures, static_cast<std::size_t>(p));
      capturedHere += coverage.captured;
      fallbackHere += coverage.fallback;
    }
    const std::size_t block = static_cast<std::size_t>(begin / kPixelsPerBlock);
    captured[block] = capturedHere;
    fallback[block] = fallbackHere;
  });
  std::vector<std::int64_t> firstError(static_cast<std::size_t>(blocks), 0);
  for (std::size_t b = 0; b < captured.size(); ++b) {
    firstError[b] = 3 * accuracy.measuredPixels;
    accuracy.measuredPixels += captured[b];
    accuracy.fallbackPixels += fallback[b];
  }
  // First every sample's ratio merged / truth, then its error once the
  // median ratio is known.
  PixelVector<double> errors(static_cast<std::size_t>(3 * accuracy.measuredPixels));
  ParallelFor(pixelCount, kPixelsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    double* error = errors.data() + firstError[static_cast<std::size_t>(begin / kPixelsPerBlock)];
    for (std::int64_t p = begin; p < end; ++p) {
      const std::size_t pixel = static_cast<std::size_t>(p);
      if (!CoverageOf(exposures, pixel).captured) continue;
      for (int c = 0; c < 3; ++c) {
        const double ratio = merged.pixels[pixel * 3 + c] / static_cast<double>(truth.pixels[pixel * 3 + c]);
        // A NaN result counts as the worst possible error, not as no error.
        *error++ = std::isnan(ratio) ? HUGE_VAL : ratio;
      }
    }
  });
  const double medianRatio = Percentile(errors, 0.5);
  accuracy.scale = medianRatio > 0.0 && std::isfinite(medianRatio) ? 1.0 / medianRatio : 1.0;
  ParallelFor(static_cast<std::int64_t>(errors.size()), kPixelsPerBlock,
              [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t i = begin; i < end; ++i) {
                  const double error = std::fabs(errors[i] * accuracy.scale - 1.0);
                  errors[i] = std::isnan(error) ? HUGE_VAL : error;
                }
              });
  accuracy.medianRelativeError = Percentile(errors, 0.5);
  accuracy.p99RelativeError = Percentile(errors, 0.99);
  return accuracy;
}

FloatImage CropRadiance(const FloatImage& image, int left, int top, int width, int height) {
  FloatImage part = MakeUnfilledFloatImage(width, height);
  const std::size_t rowSamples = static_cast<std::size_t>(width) * 3;
  ParallelFor(height, 64, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y) {
      const float* from = image.pixels.data() +
                          (static_cast<std::size_t>(top + y) * image.width + left) * 3;
      std::copy(from, from + rowSamples, part.pixels.data() + static_cast<std::size_t>(y) * rowSamples);
    }
  });
  return part;
}

}  // namespace quorvel_hdr
