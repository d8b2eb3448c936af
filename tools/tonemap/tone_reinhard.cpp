// Reinhard et al. 2002, the global operator and automatic dodging and
// burning.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/worker_threads.h"
#include "tone_luminance.h"
#include "tone_operators.h"

namespace quorvel_hdr {
namespace imaging {
namespace {


// L = key / Lavg x Lw for every pixel.
std::vector<float> ScaledLuminance(const WorldLuminance& world, double key, int threads) {
  std::vector<float> scaled(world.values.size());
  const double factor = world.logAverage > 0.0 ? key / world.logAverage : 0.0;
  ParallelFor(threads, static_cast<std::int64_t>(scaled.size()), kPixelsPerBlock,
               [&](std::int64_t begin, std::int64_t end) {
                 for (std::int64_t i = begin; i < end; ++i) {
                   scaled[static_cast<std::size_t>(i)] =
                       static_cast<float>(world.values[static_cast<std::size_t>(i)] * factor);
                 }
               });
  return scaled;
}

void RequirePositive(double value, const char* what) {
  if (!(value > 0.0) || !std::isfinite(value)) {
    throw std::invalid_argument(std::string(what) + " must be positive and finite");
  }
}

}  // namespace

RgbImage ToneMapReinhardGlobal(const RgbFloatsView& radiance, const ReinhardGlobalOptions& options,
                               int threads) {
  RequirePositive(options.key, "the key");
  const WorldLuminance world = MeasureLuminance(radiance, threads);
  std::vector<float> display = ScaledLuminance(world, options.key, threads);
  double white = options.white;
  if (!(white > 0.0)) {
    white = world.logAverage > 0.0 ? world.largest * options.key / world.logAverage : 1.0;
  }
  const double inverseWhiteSquared = 1.0 / (white * white);
  ParallelFor(threads, static_cast<std::int64_t>(display.size()), kPixelsPerBlock,
               [&](std::int64_t begin, std::int64_t end) {
                 for (std::int64_t i = begin; i < end; ++i) {
                   const double l = display[static_cast<std::size_t>(i)];
                   display[static_cast<std::size_t>(i)] =
                       static_cast<float>(l * (1.0 + l * inverseWhiteSquared) / (1.0 + l));
                 }
               });
  return EncodeDisplayLuminance(radiance, world, display, threads);
}

RgbImage ToneMapReinhardLocal(const RgbFloatsView& radiance, const ReinhardLocalOptions& options,
                              int threads) {
  RequirePositive(options.key, "the key");
  RequirePositive(options.threshold, "the threshold");
  if (!(options.sharpening >= 0.0 && options.sharpening <= 30.0)) {
    throw std::invalid_argument("the sharpening must lie between 0 and 30");
  }
  if (options.scales < 1 || options.scales > 16) {
    throw std::invalid_argument("the local operator takes 1 to 16 scales");
  }
  const WorldLuminance world = MeasureLuminance(radiance, threads);
  const std::vector<float> scaled = ScaledLuminance(world, options.key, threads);
  // The paper's profile exp(-r^2 / (alpha s)^2) is a Gaussian of standard
  // deviation alpha s / sqrt 2; V2 at scale s (alpha2 = 1.6 alpha1) is V1
  // at the next scale, so scales + 1 blurs serve every V1 and V2.
  const double alpha = 1.0 / (2.0 * std::sqrt(2.0));
  std::vector<std::vector<float>> blurred;
  std::vector<double> scales;
  for (int i = 0; i <= options.scales; ++i) {
    const double s = std::pow(1.6, i);
    scales.push_back(s);
    blurred.push_back(GaussianBlur(scaled, world.width, world.height,
                                   alpha * s / std::sqrt(2.0), threads));
  }
  const double numerator = std::exp2(options.sharpening) * options.key;
  std::vector<float> display(scaled.size());
  ParallelFor(threads, static_cast<std::int64_t>(display.size()), kPixelsPerBlock,
               [&](std::int64_t begin, std::int64_t end) {
                 for (std::int64_t p = begin; p < end; ++p) {
                   const std::size_t i = static_cast<std::size_t>(p);
                   int chosen = 0;
                   for (int k = 0; k < options.scales; ++k) {
                     const double v1 = blurred[static_cast<std::size_t>(k)][i];
                     const double v2 = blurred[static_cast<std::size_t>(k) + 1][i];
                     const double s = scales[static_cast<std::size_t>(k)];
                     const double v = (v1 - v2) / (numerator / (s * s) + v1);
                     if (!(std::fabs(v) < options.threshold)) break;
                     chosen = k;
                   }
                   display[i] = static_cast<float>(
                       scaled[i] / (1.0 + blurred[static_cast<std::size_t>(chosen)][i]));
                 }
               });
  return EncodeDisplayLuminance(radiance, world, display, threads);
}

}  // namespace imaging
}  // namespace quorvel_hdr
