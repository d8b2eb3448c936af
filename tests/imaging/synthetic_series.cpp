#include "synthetic_series.h"

#include <algorithm>
#include <cmath>

#include "demo/camera_simulation.h"
#include "imaging/srgb_encoding.h"
#include "support/worker_threads.h"

namespace quorvel_test {
namespace {

std::uint64_t Mix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Unit(std::uint64_t z) { return static_cast<double>(Mix(z) >> 11) * 0x1.0p-53; }

double Gaussian(std::uint64_t seed, std::uint64_t n) {
  const double u1 = Unit(seed ^ (2 * n)) + 0x1.0p-54;
  const double u2 = Unit(seed ^ (2 * n + 1));
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// Value noise: a lattice of random values every `cell` pixels, smoothly
// interpolated.
double ValueNoise(double x, double y, double cell, std::uint64_t seed) {
  const double gx = x / cell, gy = y / cell;
  const double fx = std::floor(gx), fy = std::floor(gy);
  const double tx = gx - fx, ty = gy - fy;
  const double sx = tx * tx * (3.0 - 2.0 * tx), sy = ty * ty * (3.0 - 2.0 * ty);
  const auto at = [&](double i, double j) {
    const std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::int64_t>(i) + (1 << 20)) * 0x100000001b3ull ^
                              static_cast<std::uint64_t>(static_cast<std::int64_t>(j) + (1 << 20)) ^ seed;
    return Unit(key);
  };
  const double top = at(fx, fy) + (at(fx + 1, fy) - at(fx, fy)) * sx;
  const double bottom = at(fx, fy + 1) + (at(fx + 1, fy + 1) - at(fx, fy + 1)) * sx;
  return top + (bottom - top) * sy;
}

}  // namespace

FloatImage PatchScene(int width, int height, int patchSize, double stops, std::uint64_t seed) {
  FloatImage scene{width, height, quorvel_hdr::PixelVector<float>(static_cast<std::size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint64_t patch = static_cast<std::uint64_t>(y / patchSize) * 7919 + x / patchSize;
      // Half a stop across each patch, so the radiances are a continuum
      // while every 3x3 neighbourhood stays nearly flat.
      const double level = -stops * Unit(seed * 31 + patch) +
                           0.5 * static_cast<double>(x % patchSize) / patchSize;
      for (int c = 0; c < 3; ++c) {
        const double tint = 0.5 * (Unit(seed * 131 + patch * 3 + c) - 0.5);
        scene.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
            static_cast<float>(std::exp2(level + tint));
      }
    }
  }
  return scene;
}

FloatImage TexturedScene(int width, int height, double stops, std::uint64_t seed) {
  FloatImage scene{width, height, quorvel_hdr::PixelVector<float>(static_cast<std::size_t>(width) * height * 3)};
  quorvel_hdr::ParallelFor(8, height, 16, [&](std::int64_t begin, std::int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      for (int x = 0; x < width; ++x) {
        double v = 0.0, amplitude = 0.5;
        for (double cell = 256.0; cell >= 2.0; cell /= 2.0, amplitude *= 0.7) {
          v += amplitude * (ValueNoise(x, y, cell, seed + static_cast<std::uint64_t>(cell)) - 0.5);
        }
        // Sharp-edged blobs of every size from 6 to 48 pixels, as objects
        // in a photograph have: edges everywhere for the alignment to see.
        double blobs = 0.0;
        for (double cell = 48.0; cell >= 6.0; cell /= 2.0) {
          blobs += ValueNoise(x, y, cell, seed * 977 + static_cast<std::uint64_t>(cell)) > 0.5 ? 1.0 : 0.0;
        }
        const double level = stops * (0.6 * v + 0.1 * (blobs - 2.0)) - 3.0;
        float* pixel = &scene.pixels[(static_cast<std::size_t>(y) * width + x) * 3];
        pixel[0] = static_cast<float>(std::exp2(level + 0.2));
        pixel[1] = static_cast<float>(std::exp2(level));
        pixel[2] = static_cast<float>(std::exp2(level - 0.3));
      }
    }
  });
  return scene;
}

CameraCurve SrgbCamera() { return {quorvel_hdr::SrgbEncode, quorvel_hdr::SrgbDecode}; }
CameraCurve FilmCamera() { return {quorvel_hdr::FilmEncode, quorvel_hdr::FilmDecode}; }

RgbImage Photograph(const FloatImage& scene, const Shot& shot, int width, int height,
                    const CameraCurve& camera, double noise, std::uint64_t seed) {
  const CameraCurve curves[3] = {camera, camera, camera};
  return Photograph(scene, shot, width, height, curves, noise, seed);
}

RgbImage Photograph(const FloatImage& scene, const Shot& shot, int width, int height,
                    const CameraCurve (&curves)[3], double noise, std::uint64_t seed) {
  RgbImage frame{width, height, quorvel_hdr::PixelVector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  quorvel_hdr::ParallelFor(8, height, 16, [&](std::int64_t begin, std::int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t source =
            (static_cast<std::size_t>(y + shot.top) * scene.width + x + shot.left) * 3;
        const std::size_t target = (static_cast<std::size_t>(y) * width + x) * 3;
        for (int c = 0; c < 3; ++c) {
          double exposure = scene.pixels[source + c] * shot.seconds;
          if (noise > 0.0) {
            const std::uint64_t n = target + c;
            exposure = exposure * (1.0 + noise * Gaussian(seed, 2 * n)) +
                       1e-4 * noise * Gaussian(seed, 2 * n + 1);
          }
          const double encoded = std::min(std::max(curves[c].encode(exposure), 0.0), 1.0);
          frame.pixels[target + c] = static_cast<std::uint8_t>(std::lround(255.0 * encoded));
        }
      }
    }
  });
  return frame;
}

double TrueExposure(const CameraCurve& camera, int code) { return camera.decode(code / 255.0); }

quorvel_hdr::imaging::ExposureSeries SeriesOf(const std::vector<RgbImage>& frames,
                                              const std::vector<double>& seconds) {
  quorvel_hdr::imaging::ExposureSeries series;
  for (const RgbImage& frame : frames) series.frames.push_back(frame.View());
  series.seconds = seconds;
  return series;
}

}  // namespace quorvel_test
