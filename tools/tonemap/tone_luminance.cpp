#include "tone_luminance.h"

#include <algorithm>
#include <cmath>

#include "support/worker_threads.h"
#include "imaging/quantised_curve.h"

namespace quorvel_hdr {
namespace imaging {
namespace {

constexpr std::int64_t kRowsPerBlock = 16;
constexpr float kRec709[3] = {0.2126f, 0.7152f, 0.0722f};

}  // namespace

WorldLuminance MeasureLuminance(const RgbFloatsView& radiance, int threads,
                                const float weights[3]) {
  if (weights == nullptr) weights = kRec709;
  WorldLuminance world;
  world.width = radiance.width;
  world.height = radiance.height;
  const std::int64_t count = static_cast<std::int64_t>(PixelCount(radiance.width, radiance.height));
  const std::int64_t blocks = BlockCount(count, kPixelsPerBlock);
  std::vector<float> finite(static_cast<std::size_t>(blocks), 0.0f);
  ParallelFor(threads, count * 3, kPixelsPerBlock * 3, [&](std::int64_t begin, std::int64_t end) {
    float largest = 0.0f;
    for (std::int64_t i = begin; i < end; ++i) {
      const float v = radiance.pixels[i];
      if (v > largest && v <= 3.4028235e38f) largest = v;
    }
    finite[static_cast<std::size_t>(begin / (kPixelsPerBlock * 3))] = largest;
  });
  for (float largest : finite) world.infinity = std::max(world.infinity, largest);
  world.values.resize(static_cast<std::size_t>(count));
  std::vector<double> logSums(static_cast<std::size_t>(blocks), 0.0);
  std::vector<std::int64_t> positives(static_cast<std::size_t>(blocks), 0);
  std::vector<double> largest(static_cast<std::size_t>(blocks), 0.0);
  ParallelFor(threads, count, kPixelsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    double sum = 0.0, top = 0.0;
    std::int64_t positive = 0;
    for (std::int64_t p = begin; p < end; ++p) {
      const float* pixel = radiance.pixels + p * 3;
      const float l = weights[0] * CleanSample(pixel[0], world.infinity) +
                      weights[1] * CleanSample(pixel[1], world.infinity) +
                      weights[2] * CleanSample(pixel[2], world.infinity);
      const float value = std::isfinite(l) ? l : 3.4028235e38f;
      world.values[static_cast<std::size_t>(p)] = value;
      if (value > 0.0f) {
        sum += std::log(static_cast<double>(value));
        ++positive;
        top = std::max(top, static_cast<double>(value));
      }
    }
    const std::size_t block = static_cast<std::size_t>(begin / kPixelsPerBlock);
    logSums[block] = sum;
    positives[block] = positive;
    largest[block] = top;
  });
  double sum = 0.0;
  std::int64_t positive = 0;
  for (std::size_t b = 0; b < logSums.size(); ++b) {
    sum += logSums[b];
    positive += positives[b];
    world.largest = std::max(world.largest, largest[b]);
  }
  world.logAverage = positive > 0 ? std::exp(sum / static_cast<double>(positive)) : 0.0;
  return world;
}

RgbImage EncodeDisplayLuminance(const RgbFloatsView& radiance, const WorldLuminance& world,
                                const std::vector<float>& display, int threads,
                                double saturation) {
  RgbImage picture;
  picture.width = radiance.width;
  picture.height = radiance.height;
  const std::int64_t count = static_cast<std::int64_t>(PixelCount(radiance.width, radiance.height));
  picture.pixels.resize(static_cast<std::size_t>(count) * 3);
  const QuantisedCurve& srgb = SrgbCodes();
  ParallelFor(threads, count, kPixelsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t p = begin; p < end; ++p) {
      const float l = world.values[static_cast<std::size_t>(p)];
      const double d = display[static_cast<std::size_t>(p)];
      const double ratio = l > 0.0f && std::isfinite(d) && d > 0.0 ? d / l : 0.0;
      for (int c = 0; c < 3; ++c) {
        const double sample = CleanSample(radiance.pixels[p * 3 + c], world.infinity);
        const double v = saturation == 1.0 || !(ratio > 0.0)
                             ? sample * ratio
                             : d * std::pow(sample / l, saturation);
        picture.pixels[static_cast<std::size_t>(p) * 3 + c] =
            srgb.Code(std::min(v, 1.0));
      }
    }
  });
  return picture;
}

std::vector<float> GaussianBlur(const std::vector<float>& plane, int width, int height,
                                double sigma, int threads) {
  std::vector<float> rows(plane.size()), result(plane.size());
  if (plane.empty()) return result;
  // One line of n samples, `stride` apart, from `in` to `out`.
  const auto blurLine = [sigma](const float* in, float* out, int n, std::ptrdiff_t stride,
                                std::vector<double>& work) {
    work.resize(static_cast<std::size_t>(n));
    if (sigma < 2.0) {
      const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
      double taps[8];
      double total = 0.0;
      for (int k = 0; k <= radius; ++k) {
        taps[k] = std::exp(-0.5 * k * k / (sigma * sigma));
        total += k == 0 ? taps[k] : 2.0 * taps[k];
      }
      for (int i = 0; i < n; ++i) {
        double sum = taps[0] * in[i * stride];
        for (int k = 1; k <= radius; ++k) {
          sum += taps[k] * (in[std::max(i - k, 0) * stride] + in[std::min(i + k, n - 1) * stride]);
        }
        out[i * stride] = static_cast<float>(sum / total);
      }
      return;
    }
    const double q = sigma >= 2.5 ? 0.98711 * sigma - 0.96330
                                  : 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * sigma);
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
    const double b1 = (2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q) / b0;
    const double b2 = -(1.4281 * q * q + 1.26661 * q * q * q) / b0;
    const double b3 = 0.422205 * q * q * q / b0;
    const double gain = 1.0 - (b1 + b2 + b3);
    // Forward, then backward. The forward pass starts as if the first
    // sample went on for ever, which is exact; the backward pass cannot
    // start so at the last sample, where the forward response has not
    // yet settled, so the line runs on past its end by the last sample
    // repeated until the filter's memory of the rest has died away, and
    // the backward pass starts there.
    const int pad = static_cast<int>(std::ceil(4.0 * sigma));
    work.resize(static_cast<std::size_t>(n + pad));
    double w1 = in[0], w2 = w1, w3 = w1;
    for (int i = 0; i < n + pad; ++i) {
      const double w = gain * in[std::min(i, n - 1) * stride] + b1 * w1 + b2 * w2 + b3 * w3;
      work[static_cast<std::size_t>(i)] = w;
      w3 = w2;
      w2 = w1;
      w1 = w;
    }
    w1 = w2 = w3 = work[static_cast<std::size_t>(n + pad - 1)];
    for (int i = n + pad - 1; i >= 0; --i) {
      const double w = gain * work[static_cast<std::size_t>(i)] + b1 * w1 + b2 * w2 + b3 * w3;
      if (i < n) out[i * stride] = static_cast<float>(w);
      w3 = w2;
      w2 = w1;
      w1 = w;
    }
  };
  ParallelFor(threads, height, kRowsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    std::vector<double> work;
    for (std::int64_t y = begin; y < end; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * width;
      blurLine(plane.data() + row, rows.data() + row, width, 1, work);
    }
  });
  ParallelFor(threads, width, 64, [&](std::int64_t begin, std::int64_t end) {
    std::vector<double> work;
    for (std::int64_t x = begin; x < end; ++x) {
      blurLine(rows.data() + x, result.data() + x, height, width, work);
    }
  });
  return result;
}

}  // namespace imaging
}  // namespace quorvel_hdr
