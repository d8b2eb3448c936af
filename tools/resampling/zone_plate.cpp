#include "resampling/zone_plate.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quorvel_hdr {
namespace resampling {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMidGrey = 127.5;

// The rings' frequency, in cycles per source pixel, at distance r from the
// middle of a zone plate side pixels wide.
double RingFrequency(double r, int side) { return r / (side * std::sqrt(2.0)); }

}  // namespace

RgbImage ZonePlate(int side) {
  RgbImage plate = MakeUnfilledRgbImage(side, side);
  const double middle = side / 2.0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double dx = x + 0.5 - middle, dy = y + 0.5 - middle;
      const double value =
          kMidGrey + kMidGrey * std::cos(kPi * (dx * dx + dy * dy) / (side * std::sqrt(2.0)));
      const auto code = static_cast<std::uint8_t>(std::lround(value));
      std::uint8_t* pixel = &plate.pixels[(static_cast<std::size_t>(y) * side + x) * 3];
      pixel[0] = pixel[1] = pixel[2] = code;
    }
  }
  return plate;
}

ZonePlateFigures MeasureZonePlate(RgbBytesView result, int sourceSide) {
  const double reduction = static_cast<double>(sourceSide) / result.width;
  const double middle = sourceSide / 2.0;
  double aliasingSum = 0.0, keptSum = 0.0, sourceSum = 0.0;
  std::int64_t aliasingCount = 0;
  for (int y = 0; y < result.height; ++y) {
    for (int x = 0; x < result.width; ++x) {
      // Where the result pixel's middle lies on the source.
      const double dx = (x + 0.5) * reduction - middle, dy = (y + 0.5) * reduction - middle;
      const double r = std::sqrt(dx * dx + dy * dy);
      const double cyclesPerResultPixel = RingFrequency(r, sourceSide) * reduction;
      const std::uint8_t* pixel =
          result.pixels + (static_cast<std::size_t>(y) * result.width + x) * 3;
      for (int c = 0; c < 3; ++c) {
        const double away = pixel[c] - kMidGrey;
        if (cyclesPerResultPixel > 0.5) {
          aliasingSum += away * away;
          ++aliasingCount;
        } else if (cyclesPerResultPixel < 0.25) {
          const double source = kMidGrey * std::cos(kPi * r * r / (sourceSide * std::sqrt(2.0)));
          keptSum += away * away;
          sourceSum += source * source;
        }
      }
    }
  }
  ZonePlateFigures figures;
  if (aliasingCount > 0) figures.aliasingEnergy = std::sqrt(aliasingSum / aliasingCount);
  if (sourceSum > 0.0) figures.contrastKept = std::sqrt(keptSum / sourceSum);
  return figures;
}

}  // namespace resampling
}  // namespace quorvel_hdr
