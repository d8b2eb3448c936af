// Drago et al. 2003, adaptive logarithmic mapping.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/worker_threads.h"
#include "tone_luminance.h"
#include "tone_operators.h"

namespace quorvel_hdr {
namespace imaging {

RgbImage ToneMapDrago(const RgbFloatsView& radiance, const DragoOptions& options, int threads) {
  // At 1 the exponent is 0 and the curve a plain logarithm; towards 0 it
  // grows without bound.
  if (!(options.bias > 0.0 && options.bias <= 1.0)) {
    throw std::invalid_argument("Drago's bias must be above 0 and at most 1");
  }
  if (!(options.maxDisplay > 0.0) || !std::isfinite(options.maxDisplay)) {
    throw std::invalid_argument("the display's maximum must be positive and finite");
  }
  if (!(options.logAverage >= 0.0 && options.largest >= 0.0) ||
      !std::isfinite(options.logAverage) || !std::isfinite(options.largest)) {
    throw std::invalid_argument("Drago's statistics must be finite and not negative");
  }
  if (!(options.exposure >= -20.0 && options.exposure <= 20.0)) {
    throw std::invalid_argument("Drago's exposure must lie between -20 and 20 stops");
  }
  const WorldLuminance world = MeasureLuminance(radiance, threads);
  const bool given = options.logAverage > 0.0 && options.largest > 0.0;
  const double logAverage = given ? options.logAverage : world.logAverage;
  const double adaptation = (logAverage > 0.0 ? logAverage : 1.0) / std::exp2(options.exposure);
  const double largest = (given ? options.largest : world.largest) / adaptation;
  const double exponent = std::log(options.bias) / std::log(0.5);
  const double scale = options.maxDisplay * 0.01 / std::log10(1.0 + largest);
  std::vector<float> display(world.values.size());
  ParallelFor(threads, static_cast<std::int64_t>(display.size()), kPixelsPerBlock,
               [&](std::int64_t begin, std::int64_t end) {
                 for (std::int64_t p = begin; p < end; ++p) {
                   const std::size_t i = static_cast<std::size_t>(p);
                   // A picture brighter than the one the statistics came
                   // from burns out at its top rather than exceeding white.
                   const double l = std::min(world.values[i] / adaptation, largest);
                   display[i] = largest > 0.0
                                    ? static_cast<float>(scale * std::log1p(l) /
                                                         std::log(2.0 + 8.0 * std::pow(l / largest, exponent)))
                                    : 0.0f;
                 }
               });
  return EncodeDisplayLuminance(radiance, world, display, threads);
}

}  // namespace imaging
}  // namespace quorvel_hdr
