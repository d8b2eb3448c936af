#include "scene_synthesis.h"

#include <algorithm>
#include <cmath>

#include "quantised_curve.h"
#include "worker_threads.h"

namespace quorvel_hdr {
namespace {

struct Rgb {
  double r, g, b;
};

Rgb Scale(Rgb colour, double factor) {
  return {colour.r * factor, colour.g * factor, colour.b * factor};
}

Rgb Add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

// std::hypot guards against overflow that these distances cannot reach, at
// several times the cost of a square root.
double Distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Radiance at a point; x runs 0..aspect, y 0..1 from the top.
Rgb SceneAt(double x, double y, double aspect) {
  const double horizon = 0.62;
  const double sunX = 0.78 * aspect, sunY = 0.2, sunRadius = 0.045;
  const double sunDistance = Distance(x - sunX, y - sunY);
  Rgb colour;
  if (y < horizon) {
    // Sky: deeper blue overhead, paler towards the horizon, plus the sun's
    // glow, a smooth gradient over four orders of magnitude.
    const double t = y / horizon;
    colour = {0.35 + 0.9 * t, 0.6 + 0.8 * t, 1.4 + 0.5 * t};
    const double glow = 60.0 * std::exp(-sunDistance / 0.04) +
                        4.0 * std::exp(-sunDistance / 0.18);
    colour = Add(colour, {glow, glow * 0.85, glow * 0.6});
    if (sunDistance < sunRadius) colour = {900.0, 820.0, 640.0};
  } else {
    // Sunlit ground, darkening towards the viewer.
    const double t = (y - horizon) / (1.0 - horizon);
    colour = Scale({0.55, 0.45, 0.32}, 1.6 - 1.2 * t);
  }
  // Colour patches standing in the sun, with sharp edges.
  static const Rgb kPatches[6] = {{0.45, 0.12, 0.08}, {0.85, 0.6, 0.1},
                                  {0.15, 0.45, 0.12}, {0.1, 0.25, 0.6},
                                  {0.8, 0.8, 0.78},   {0.06, 0.06, 0.06}};
  const double patchTop = 0.68, patchSize = 0.1, patchLeft = 0.52 * aspect;
  for (int i = 0; i < 6; ++i) {
    const double left = patchLeft + (i % 3) * (patchSize + 0.02);
    const double top = patchTop + (i / 3) * (patchSize + 0.02);
    if (x >= left && x < left + patchSize && y >= top && y < top + patchSize) {
      colour = Scale(kPatches[i], 3.0);
    }
  }
  // A doorway in deep shadow: a checkerboard of dark squares lit only by
  // skylight, and a small warm lamp.
  const double doorLeft = 0.06 * aspect, doorRight = 0.4 * aspect;
  const double doorTop = 0.25, doorBottom = 0.95;
  if (x >= doorLeft && x < doorRight && y >= doorTop && y < doorBottom) {
    const double cell = 0.07;
    const int cx = static_cast<int>(std::floor((x - doorLeft) / cell));
    const int cy = static_cast<int>(std::floor((y - doorTop) / cell));
    const double falloff = 1.0 - 0.5 * (y - doorTop) / (doorBottom - doorTop);
    colour = (cx + cy) % 2 == 0 ? Scale({0.012, 0.011, 0.010}, falloff)
                                : Scale({0.0035, 0.0032, 0.003}, falloff);
    const double lampX = doorLeft + 0.22 * aspect, lampY = doorTop + 0.12;
    const double lampDistance = Distance(x - lampX, y - lampY);
    colour = Add(colour, Scale({0.4, 0.3, 0.15}, std::exp(-lampDistance / 0.03)));
    if (lampDistance < 0.015) colour = {60.0, 45.0, 25.0};
  }
  return colour;
}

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

FloatImage SynthesiseScene(int width, int height) {
  FloatImage scene = MakeUnfilledFloatImage(width, height);
  if (width <= 0 || height <= 0) return scene;
  const double aspect = static_cast<double>(width) / height;
  // 3 x 3 samples per pixel, so edges are antialiased as through a lens;
  // the pixel's radiance is their mean, and that is the truth the merge is
  // measured against.
  constexpr int kSub = 3;
  ParallelFor(height, 8, [&](std::int64_t firstRow, std::int64_t endRow) {
    for (int py = static_cast<int>(firstRow); py < endRow; ++py) {
      for (int px = 0; px < width; ++px) {
        Rgb sum{0.0, 0.0, 0.0};
        for (int sy = 0; sy < kSub; ++sy) {
          for (int sx = 0; sx < kSub; ++sx) {
            const double x = (px + (sx + 0.5) / kSub) / height;
            const double y = (py + (sy + 0.5) / kSub) / height;
            sum = Add(sum, SceneAt(x, y, aspect));
          }
        }
        float* pixel = &scene.pixels[(static_cast<std::size_t>(py) * width + px) * 3];
        pixel[0] = static_cast<float>(sum.r / (kSub * kSub));
        pixel[1] = static_cast<float>(sum.g / (kSub * kSub));
        pixel[2] = static_cast<float>(sum.b / (kSub * kSub));
      }
    }
  });
  return scene;
}

std::vector<double> DemoExposureTimes() {
  return {16.0, 2.0, 1.0 / 4, 1.0 / 32, 1.0 / 256, 1.0 / 2048};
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
