#include "demo/camera_simulation.h"

#include <algorithm>
#include <cmath>

#include "imaging/quantised_curve.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace {

// splitmix64: small, fast and the same on every platform. Its state only
// counts up in steps of one constant, so draw n of a stream is at hand
// without drawing the ones before it, and the picture can be rendered in
// blocks on any number of threads with the same noise.
constexpr std::uint64_t kRandomStep = 0x9E3779B97F4A7C15ull;

std::uint64_t RandomDraw(std::uint64_t seed, std::uint64_t n) {
  std::uint64_t z = seed + (n + 1) * kRandomStep;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Box-Muller: two independent standard normal values from draws 2k and
// 2k + 1, one logarithm and one sine and cosine for both.
void GaussianPair(std::uint64_t seed, std::uint64_t k, double& first, double& second) {
  const double u1 = (static_cast<double>(RandomDraw(seed, 2 * k) >> 11) + 1.0) * 0x1.0p-53;
  const double u2 = static_cast<double>(RandomDraw(seed, 2 * k + 1) >> 11) * 0x1.0p-53;
  const double radius = std::sqrt(-2.0 * std::log(u1));
  const double angle = 6.283185307179586 * u2;
  first = radius * std::cos(angle);
  second = radius * std::sin(angle);
}

}  // namespace

std::vector<ExposureTime> DemoExposureTimes() {
  return {ExposureTimeFromFraction(16, 1),  ExposureTimeFromFraction(2, 1),
          ExposureTimeFromFraction(1, 4),   ExposureTimeFromFraction(1, 32),
          ExposureTimeFromFraction(1, 256), ExposureTimeFromFraction(1, 2048)};
}

RgbImage RenderExposure(const FloatImage& scene, double seconds,
                        std::uint64_t seed) {
  // Full scale is 1.0 of exposure (radiance x seconds); a full well of 8000
  // electrons sets the photon noise, and the read noise is about a tenth of
  // an 8-bit step in the shadows.
  constexpr double kFullWell = 30000.0;
  constexpr double kReadNoise = 0.0002;
  RgbImage picture = MakeUnfilledRgbImage(scene.width, scene.height);
  const QuantisedCurve& srgb = SrgbCodes();
  const float* radiance = scene.pixels.data();
  std::uint8_t* codes = picture.pixels.data();
  const auto record = [&](std::size_t i, double gaussian) {
    const double signal = radiance[i] * seconds;
    const double sigma = std::sqrt(std::max(signal, 0.0) / kFullWell +
                                   kReadNoise * kReadNoise);
    const double recorded = signal + sigma * gaussian;
    codes[i] = srgb.Code(std::min(std::max(recorded, 0.0), 1.0));
  };
  // Samples 2k and 2k + 1 share the pair of draws 2k and 2k + 1.
  const std::int64_t samples = static_cast<std::int64_t>(scene.pixels.size());
  const std::int64_t pairs = (samples + 1) / 2;
  ParallelFor(pairs, 1 << 15, [&](std::int64_t firstPair, std::int64_t endPair) {
    for (std::int64_t k = firstPair; k < endPair; ++k) {
      double first, second;
      GaussianPair(seed, static_cast<std::uint64_t>(k), first, second);
      const std::size_t i = static_cast<std::size_t>(2 * k);
      record(i, first);
      if (2 * k + 1 < samples) record(i + 1, second);
    }
  });
  return picture;
}

}  // namespace quorvel_hdr
