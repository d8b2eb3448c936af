#include "merge_accuracy.h"

#include <algorithm>
#include <cmath>

namespace quorvel_hdr {
namespace {

double Percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0.0;
  const std::size_t index =
      static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + index, values.end());
  return values[index];
}

}  // namespace

MergeAccuracy MeasureMergeAccuracy(const FloatImage& truth,
                                   const FloatImage& merged,
                                   const std::vector<RgbImage>& exposures) {
  MergeAccuracy accuracy;
  const std::size_t pixelCount = truth.pixels.size() / 3;
  accuracy.pixelCount = static_cast<std::int64_t>(pixelCount);
  std::vector<double> errors;
  errors.reserve(pixelCount * 3);
  for (std::size_t p = 0; p < pixelCount; ++p) {
    bool captured = false;
    bool channelUnweighted[3] = {true, true, true};
    for (const RgbImage& exposure : exposures) {
      const std::uint8_t* codes = &exposure.pixels[p * 3];
      bool inside = true;
      for (int c = 0; c < 3; ++c) {
        const bool usable = codes[c] > 0 && codes[c] < 255;
        if (usable) channelUnweighted[c] = false;
        inside = inside && usable;
      }
      captured = captured || inside;
    }
    if (channelUnweighted[0] || channelUnweighted[1] || channelUnweighted[2]) {
      ++accuracy.fallbackPixels;
    }
    if (!captured) continue;
    ++accuracy.measuredPixels;
    for (int c = 0; c < 3; ++c) {
      const double expected = truth.pixels[p * 3 + c];
      const double got = merged.pixels[p * 3 + c];
      // A NaN result counts as the worst possible error, not as no error.
      const double error = std::fabs(got - expected) / expected;
      errors.push_back(std::isnan(error) ? HUGE_VAL : error);
    }
  }
  accuracy.medianRelativeError = Percentile(errors, 0.5);
  accuracy.p99RelativeError = Percentile(errors, 0.99);
  return accuracy;
}

}  // namespace quorvel_hdr
