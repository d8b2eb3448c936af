#include "imaging/exposure_order.h"

#include <algorithm>
#include <array>

namespace quorvel_hdr::imaging {
namespace {

constexpr std::size_t kMostPixelsCompared = std::size_t{1} << 20;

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
  const std::size_t pixels = static_cast<std::size_t>(first.width) * first.height;
  // Every pixel up to a million, then an even spread of a million: the
  // medians of a photograph settle long before, and a 24-megapixel bracket
  // is checked in milliseconds.
  const std::size_t step = std::max<std::size_t>(1, pixels / kMostPixelsCompared);
  for (std::size_t p = 0; p < pixels; p += step) {
    for (std::size_t i = p * 3; i < p * 3 + 3; ++i) {
      const std::uint8_t a = first.pixels[i], b = second.pixels[i];
      if (!Unclipped(a) || !Unclipped(b)) continue;
      ++firstCodes[a];
      ++secondCodes[b];
      ++comparison.samples;
    }
  }
  if (comparison.samples > 0) {
    comparison.firstMedian = MedianOf(firstCodes, comparison.samples);
    comparison.secondMedian = MedianOf(secondCodes, comparison.samples);
  }
  return comparison;
}

}  // namespace quorvel_hdr::imaging
