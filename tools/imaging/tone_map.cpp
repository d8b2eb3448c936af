/*
 * Turns linear radiance into 8-bit pixels in two passes. ChooseToneMapping reduces the image's
 * luminances to a scale and a white level. ToneMap then compresses each pixel's luminance
 * logarithmically and applies the resulting ratio to its three channels, which keeps their
 * proportions until one is clipped.
 */
#include "imaging/tone_map.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/order_statistics.h"
#include "imaging/quantised_curve.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace {

// Negative and NaN values (possible in a user's HDR file) count as black.
double Clean(float value) {
  // Infinity becomes black as well, which keeps the log sum finite.
  return value > 0.0f && std::isfinite(value) ? value : 0.0;
}

double Luminance(const float* pixel) {
  return 0.2126 * Clean(pixel[0]) + 0.7152 * Clean(pixel[1]) +
         0.0722 * Clean(pixel[2]);
}

}  // namespace

ToneMapping ChooseToneMapping(const FloatImage& radiance) {
  const std::size_t count = radiance.pixels.size() / 3;
  ToneMapping mapping;
  if (count == 0) return mapping;
  PixelVector<double> luminances(count);
  const std::int64_t blocks =
      (static_cast<std::int64_t>(count) + kPixelsPerBlock - 1) / kPixelsPerBlock;
  // One sum per block, added up later in block order, so rounding does not depend on which block
  // finishes first.
  std::vector<double> blockLogSums(static_cast<std::size_t>(blocks), 0.0);
  ParallelFor(static_cast<std::int64_t>(count), kPixelsPerBlock,
              [&](std::int64_t begin, std::int64_t end) {
                double sum = 0.0;
                for (std::int64_t i = begin; i < end; ++i) {
                  luminances[i] = Luminance(&radiance.pixels[i * 3]);
                  // The small offset keeps the logarithm finite for black pixels.
                  sum += std::log(1e-6 + luminances[i]);
                }
                blockLogSums[static_cast<std::size_t>(begin / kPixelsPerBlock)] = sum;
              });
  double logSum = 0.0;
  for (double sum : blockLogSums) logSum += sum;
  const double logAverage = std::exp(logSum / static_cast<double>(count));
  mapping.scale = 100.0 / logAverage;
  // For 1001 pixels this is index 995, so the five highest ranks lie above the white level.
  const std::size_t top = static_cast<std::size_t>(0.995 * (count - 1));
  // The floor of 1 keeps log(1 + white) above zero, even for an all-black image, since ToneMap
  // divides by it.
  mapping.white = std::max(1.0, NthSmallest(luminances.data(), count, top) * mapping.scale);
  return mapping;
}

RgbImage ToneMap(const FloatImage& radiance, const ToneMapping& mapping) {
  RgbImage picture = MakeUnfilledRgbImage(radiance.width, radiance.height);
  const std::size_t count = radiance.pixels.size() / 3;
  // log(1 + L) / log(1 + W) / L * scale, with one division per pixel
  // rather than three: they were a third of the tone map's time.
  const double logWhite = std::log1p(mapping.white);
  const double factor = mapping.scale / logWhite;
  const QuantisedCurve& gamma = DisplayGammaCodes();
  ParallelFor(static_cast<std::int64_t>(count), kPixelsPerBlock,
              [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t i = begin; i < end; ++i) {
      const float* pixel = &radiance.pixels[i * 3];
      const double scaled = Luminance(pixel) * mapping.scale;
      // Mapped luminance over original luminance: with scale 10 and white 99, luminance 9.9 scales
      // to 99 and the ratio is 10 / 99, which brings it to 1. Black pixels skip the 0 / 0.
      const double ratio = scaled > 0.0 ? std::log1p(scaled) * factor / scaled : 0.0;
      for (int c = 0; c < 3; ++c) {
        // A strongly coloured pixel can have a channel above 1 even when its mapped luminance is
        // below 1.
        picture.pixels[i * 3 + c] = gamma.Code(std::min(Clean(pixel[c]) * ratio, 1.0));
      }
    }
  });
  return picture;
}

}  // namespace quorvel_hdr
