#include "fusion/fusion_weights.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fusion/image_pyramids.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace fusion {
namespace {

// x^exponent, where the common exponents 0 and 1 cost nothing (and 0^0 is
// 1, so an exponent of 0 leaves a measure out even where it is 0).
float Raised(float x, float exponent) {
  if (exponent == 1.0f) return x;
  if (exponent == 0.0f) return 1.0f;
  return std::pow(x, exponent);
}

void CheckExponent(float exponent, const char* name) {
  if (!(exponent >= 0.0f) || !std::isfinite(exponent)) {
    throw std::invalid_argument(std::string("the ") + name +
                                " exponent must be finite and not negative");
  }
}

}  // namespace

std::vector<PixelVector<float>> FusionWeights(const std::vector<RgbBytesView>& frames,
                                              const FusionExponents& exponents, int threads) {
  if (frames.empty()) throw std::invalid_argument("exposure fusion needs frames");
  const int width = frames[0].width, height = frames[0].height;
  for (const RgbBytesView& frame : frames) {
    if (frame.width != width || frame.height != height) {
      throw std::invalid_argument("the frames of a fusion must have one size");
    }
    if (PixelCount(width, height) == 0 || frame.pixels == nullptr) {
      throw std::invalid_argument("the frames of a fusion must have pixels");
    }
  }
  CheckExponent(exponents.contrast, "contrast");
  CheckExponent(exponents.saturation, "saturation");
  CheckExponent(exponents.wellExposedness, "well-exposedness");

  // Every measure but the contrast depends on the codes alone: tables.
  float valueOf[256], wellExposed[256], greyOf[3][256];
  const float greyWeights[3] = {0.299f, 0.587f, 0.114f};
  for (int code = 0; code < 256; ++code) {
    const float value = static_cast<float>(code) / 255.0f;
    valueOf[code] = value;
    const float offset = value - kWellExposedMiddle;
    wellExposed[code] = Raised(
        std::exp(-(offset * offset) / (2.0f * kWellExposedSigma * kWellExposedSigma)),
        exponents.wellExposedness);
    for (int c = 0; c < 3; ++c) greyOf[c][code] = greyWeights[c] * value;
  }

  const std::size_t pixels = PixelCount(width, height);
  const std::int64_t rowsPerBlock = RowsPerBlock(width);
  std::vector<PixelVector<float>> weights(frames.size());
  PixelVector<float> grey(pixels);
  for (std::size_t m = 0; m < frames.size(); ++m) {
    const std::uint8_t* codes = frames[m].pixels;
    ParallelFor(threads, static_cast<std::int64_t>(pixels), kPixelsPerBlock,
                [&](std::int64_t begin, std::int64_t end) {
                  for (std::int64_t i = begin; i < end; ++i) {
                    const std::uint8_t* pixel = codes + 3 * i;
                    grey[i] = greyOf[0][pixel[0]] + greyOf[1][pixel[1]] + greyOf[2][pixel[2]];
                  }
                });
    PixelVector<float>& weight = weights[m];
    weight.resize(pixels);
    ParallelFor(threads, height, rowsPerBlock, [&](std::int64_t begin, std::int64_t end) {
      for (std::int64_t y = begin; y < end; ++y) {
        const std::size_t rowStart = static_cast<std::size_t>(y) * width;
        const float* above = grey.data() + MirroredIndex(static_cast<int>(y) - 1, height) *
                                               static_cast<std::size_t>(width);
        const float* centre = grey.data() + rowStart;
        const float* below = grey.data() + MirroredIndex(static_cast<int>(y) + 1, height) *
                                               static_cast<std::size_t>(width);
        const std::uint8_t* row = codes + 3 * rowStart;
        float* out = weight.data() + rowStart;
        for (int x = 0; x < width; ++x) {
          const int left = MirroredIndex(x - 1, width), right = MirroredIndex(x + 1, width);
          const float laplacian =
              above[x] + below[x] + centre[left] + centre[right] - 4.0f * centre[x];
          const std::uint8_t* pixel = row + 3 * x;
          const float r = valueOf[pixel[0]], g = valueOf[pixel[1]], b = valueOf[pixel[2]];
          const float mean = (r + g + b) / 3.0f;
          const float spread =
              std::sqrt(((r - mean) * (r - mean) + (g - mean) * (g - mean) +
                         (b - mean) * (b - mean)) / 3.0f);
          out[x] = Raised(std::fabs(laplacian), exponents.contrast) *
                       Raised(spread, exponents.saturation) *
                       (wellExposed[pixel[0]] * wellExposed[pixel[1]] * wellExposed[pixel[2]]) +
                   kWeightFloor;
        }
      }
    });
  }

  // Normalised pixel by pixel, the frames added in their order.
  ParallelFor(threads, static_cast<std::int64_t>(pixels), kPixelsPerBlock,
              [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t i = begin; i < end; ++i) {
                  float sum = 0.0f;
                  for (const PixelVector<float>& weight : weights) sum += weight[i];
                  for (PixelVector<float>& weight : weights) weight[i] /= sum;
                }
              });
  return weights;
}

}  // namespace fusion
}  // namespace quorvel_hdr
