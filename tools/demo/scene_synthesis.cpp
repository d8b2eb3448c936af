#include "demo/scene_synthesis.h"

#include <algorithm>
#include <cmath>

#include "support/worker_threads.h"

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

FloatImage WithWalker(const FloatImage& scene, const Walker& walker) {
  constexpr float kCoat[3] = {0.02f, 0.05f, 0.12f};
  FloatImage painted = scene;
  const int right = std::min(scene.width, walker.left + walker.width);
  const int bottom = std::min(scene.height, walker.top + walker.height);
  for (int y = std::max(0, walker.top); y < bottom; ++y) {
    for (int x = std::max(0, walker.left); x < right; ++x) {
      float* pixel = painted.pixels.data() + 3 * (static_cast<std::size_t>(y) * scene.width + x);
      for (int c = 0; c < 3; ++c) pixel[c] = kCoat[c];
    }
  }
  return painted;
}

}  // namespace quorvel_hdr
