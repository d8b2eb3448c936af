#include "response_plot.h"

#include <algorithm>
#include <cmath>

namespace quorvel_hdr {
namespace imaging {
namespace {

constexpr int kMargin = 8;
constexpr int kMinimumSide = 32;
constexpr double kMaxStops = 24.0;
constexpr std::uint8_t kBackground[3] = {255, 255, 255};
constexpr std::uint8_t kGrid[3] = {222, 222, 222};
constexpr std::uint8_t kFrame[3] = {90, 90, 90};
constexpr std::uint8_t kCurveColours[3][3] = {{210, 40, 40}, {30, 150, 40}, {40, 70, 220}};

struct Canvas {
  RgbImage picture;
  void Set(int x, int y, const std::uint8_t* colour) {
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
    std::uint8_t* pixel = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 3];
    pixel[0] = colour[0];
    pixel[1] = colour[1];
    pixel[2] = colour[2];
  }
  // A line two pixels thick, one dot per step along its longer side.
  void Line(double x0, double y0, double x1, double y1, const std::uint8_t* colour) {
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))) + 1;
    for (int s = 0; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
      const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
      Set(x, y, colour);
      Set(x + 1, y, colour);
      Set(x, y + 1, colour);
      Set(x + 1, y + 1, colour);
    }
  }
};

bool Plottable(float value) { return value > 0.0f && std::isfinite(value); }

}  // namespace

RgbImage RenderResponsePlot(const ResponseCurves& curves, int width, int height) {
  Canvas canvas;
  canvas.picture.width = std::max(width, kMinimumSide);
  canvas.picture.height = std::max(height, kMinimumSide);
  const int w = canvas.picture.width, h = canvas.picture.height;
  canvas.picture.pixels.resize(PixelCount(w, h) * 3);
  for (std::size_t i = 0; i < canvas.picture.pixels.size(); ++i) {
    canvas.picture.pixels[i] = kBackground[i % 3];
  }
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (const CodeTable& curve : curves) {
    for (int z = 1; z < kCodeCount; ++z) {
      if (!Plottable(curve[z])) continue;
      low = std::min(low, std::log2(static_cast<double>(curve[z])));
      high = std::max(high, std::log2(static_cast<double>(curve[z])));
    }
  }
  if (!(low <= high)) {
    low = -8.0;
    high = 0.0;
  }
  // A curve pressed to the smallest float at its foot would flatten the
  // rest: 24 stops below the top are plenty for any camera.
  low = std::max(std::floor(low), std::ceil(high) - kMaxStops);
  high = std::max(std::ceil(high), low + 1.0);
  const double left = kMargin, right = w - 1 - kMargin;
  const double top = kMargin, bottom = h - 1 - kMargin;
  const auto xOf = [&](double code) { return left + (right - left) * code / 255.0; };
  const auto yOf = [&](double stops) { return bottom - (bottom - top) * (stops - low) / (high - low); };
  for (double stop = low; stop <= high; stop += 1.0) {
    const int y = static_cast<int>(std::lround(yOf(stop)));
    for (int x = kMargin; x <= w - 1 - kMargin; ++x) canvas.Set(x, y, kGrid);
  }
  for (int code = 0; code <= 256; code += 32) {
    const int x = static_cast<int>(std::lround(xOf(std::min(code, 255))));
    for (int y = kMargin; y <= h - 1 - kMargin; ++y) canvas.Set(x, y, kGrid);
  }
  for (int x = kMargin; x <= w - 1 - kMargin; ++x) {
    canvas.Set(x, kMargin, kFrame);
    canvas.Set(x, h - 1 - kMargin, kFrame);
  }
  for (int y = kMargin; y <= h - 1 - kMargin; ++y) {
    canvas.Set(kMargin, y, kFrame);
    canvas.Set(w - 1 - kMargin, y, kFrame);
  }
  for (int c = 0; c < 3; ++c) {
    for (int z = 1; z + 1 < kCodeCount; ++z) {
      if (!Plottable(curves[c][z]) || !Plottable(curves[c][z + 1])) continue;
      canvas.Line(xOf(z), yOf(std::log2(static_cast<double>(curves[c][z]))), xOf(z + 1),
                  yOf(std::log2(static_cast<double>(curves[c][z + 1]))), kCurveColours[c]);
    }
  }
  return canvas.picture;
}

}  // namespace imaging
}  // namespace quorvel_hdr
