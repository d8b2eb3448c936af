#include "imaging/exposure_order.h"

#include <array>

namespace quorvel_hdr::imaging {
namespace {

int MedianOf(const std::array<std::int64_t, 256>& histogram, std::int64_t count) {
  const std::int64_t half = (count - 1) / 2;
  std::int64_t seen = 0;
  for (int code = 0; code < 256; ++code) {
    seen += histogram[code];
    if (seen > half) return code;
  }
  return 255;
}

bool Unclipped(std::uint8_t code) {
  return code >= kDarkestUnclippedCode && code <= kBrightestUnclippedCode;
}

}  // namespace

BrightnessComparison CompareBrightness(RgbBytesView first, RgbBytesView second) {
  std::array<std::int64_t, 256> firstCodes{}, secondCodes{};
  BrightnessComparison comparison;
  const std::size_t samples = static_cast<std::size_t>(first.width) * first.height * 3;
  for (std::size_t i = 0; i < samples; ++i) {
    const std::uint8_t a = first.pixels[i], b = second.pixels[i];
    if (!Unclipped(a) || !Unclipped(b)) continue;
    ++firstCodes[a];
    ++secondCodes[b];
    ++comparison.samples;
  }
  if (comparison.samples > 0) {
    comparison.firstMedian = MedianOf(firstCodes, comparison.samples);
    comparison.secondMedian = MedianOf(secondCodes, comparison.samples);
  }
  return comparison;
}

}  // namespace quorvel_hdr::imaging
