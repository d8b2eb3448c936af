#include "tone_map.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "camera_tables.h"

namespace quorvel_hdr {
namespace {

// Negative and NaN values (possible in a user's HDR file) count as black.
double Clean(float value) {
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
  double logSum = 0.0;
  std::vector<double> luminances(count);
  for (std::size_t i = 0; i < count; ++i) {
    luminances[i] = Luminance(&radiance.pixels[i * 3]);
    logSum += std::log(1e-6 + luminances[i]);
  }
  const double logAverage = std::exp(logSum / static_cast<double>(count));
  mapping.scale = 100.0 / logAverage;
  const std::size_t top = static_cast<std::size_t>(0.995 * (count - 1));
  std::nth_element(luminances.begin(), luminances.begin() + top, luminances.end());
  mapping.white = std::max(1.0, luminances[top] * mapping.scale);
  return mapping;
}

RgbImage ToneMap(const FloatImage& radiance, const ToneMapping& mapping) {
  RgbImage picture = MakeRgbImage(radiance.width, radiance.height);
  const std::size_t count = radiance.pixels.size() / 3;
  const double logWhite = std::log1p(mapping.white);
  for (std::size_t i = 0; i < count; ++i) {
    const float* pixel = &radiance.pixels[i * 3];
    const double scaled = Luminance(pixel) * mapping.scale;
    const double display = std::log1p(scaled) / logWhite;
    const double ratio = scaled > 0.0 ? display / scaled * mapping.scale : 0.0;
    for (int c = 0; c < 3; ++c) {
      // A mild gamma on top of the log curve keeps colours from washing out.
      const double encoded = std::pow(std::min(Clean(pixel[c]) * ratio, 1.0), 1.0 / 1.4);
      picture.pixels[i * 3 + c] =
          static_cast<std::uint8_t>(std::lround(encoded * 255.0));
    }
  }
  return picture;
}

}  // namespace quorvel_hdr
