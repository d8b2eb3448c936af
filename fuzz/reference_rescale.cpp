#include "reference_rescale.h"

#include <cmath>
#include <cstring>

namespace quorvel_fuzz {
namespace {

struct Kernel {
  float a, aPlus3, aPlus2, aTimesMinus4, aTimes8, aTimes5;
};

Kernel MakeKernel(float a) {
  return Kernel{a, a + 3.0f, a + 2.0f, a * -4.0f, a * 8.0f, a * 5.0f};
}

// One output value from `count` samples at `position`.
float Sample(const float* samples, float position, std::int32_t count,
             const Kernel& k) {
  // Truncation is defined only for positions whose integer part fits.
  if (!(position >= -2147483648.0f && position < 2147483648.0f)) return 0.0f;
  const std::int64_t t = static_cast<std::int32_t>(position);
  if (t >= 2 && t <= static_cast<std::int64_t>(count) - 3) {
    float sum = 0.0f;
    for (std::int64_t i = t - 2; i <= t + 2; ++i) {
      const float d = std::fabs(position - static_cast<float>(i));
      const float d2 = d * d;
      const float d3 = d2 * d;
      float w;
      if (d < 1.0f) {
        const float p = d2 * k.aPlus3;
        const float q = 1.0f - p;
        const float r = d3 * k.aPlus2;
        w = q + r;
      } else if (d < 2.0f) {
        const float p = d * k.aTimes8;
        const float q = p + k.aTimesMinus4;
        const float r = d2 * k.aTimes5;
        const float s = q - r;
        const float u = d3 * k.a;
        w = s + u;
      } else {
        continue;
      }
      const float term = w * samples[i];
      sum = sum + term;
    }
    return sum;
  }
  if (t >= 0 && t < count) return samples[t];
  return 0.0f;
}

std::uint8_t StoreByte(float v) {
  if (v > 255.0f) return 255;
  if (v >= 0.0f) return static_cast<std::uint8_t>(static_cast<int>(v));
  return 0;
}

float StoreFloat(float v) { return v >= 0.0f ? v : 0.0f; }

// Both passes over float rows; `store` is the store rule of the export.
template <typename Element, typename Store>
std::vector<Element> TwoPasses(const RescaleShape& s,
                               const std::vector<float>& rows, Store store) {
  const Kernel k = MakeKernel(s.a);
  const float stepX = static_cast<float>(s.sourceWidth) /
                      static_cast<float>(s.targetWidth);
  const float stepY = static_cast<float>(s.sourceHeight) /
                      static_cast<float>(s.targetHeight);
  const std::size_t sw = s.sourceWidth, sh = s.sourceHeight,
                    tw = s.targetWidth, th = s.targetHeight;
  std::vector<Element> intermediate(sh * tw * 3);
  std::vector<float> line(sw > sh ? sw : sh);
  for (std::size_t i = 0; i < sh; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      for (std::size_t x = 0; x < sw; ++x) line[x] = rows[(i * sw + x) * 3 + c];
      float position = 0.0f;
      for (std::size_t j = 0; j < tw; ++j) {
        intermediate[(i * tw + j) * 3 + c] =
            store(Sample(line.data(), position, s.sourceWidth, k));
        position = position + stepX;
      }
    }
  }
  std::vector<Element> target(tw * th * 3);
  for (std::size_t j = 0; j < tw; ++j) {
    for (std::size_t c = 0; c < 3; ++c) {
      for (std::size_t y = 0; y < sh; ++y) {
        line[y] = static_cast<float>(intermediate[(y * tw + j) * 3 + c]);
      }
      float position = 0.0f;
      for (std::size_t r = 0; r < th; ++r) {
        target[(r * tw + j) * 3 + c] =
            store(Sample(line.data(), position, s.sourceHeight, k));
        position = position + stepY;
      }
    }
  }
  return target;
}

}  // namespace

std::vector<std::uint8_t> ReferenceRescaleBytes(const RescaleShape& shape,
                                               const std::uint8_t* source) {
  const std::size_t values =
      static_cast<std::size_t>(shape.sourceWidth) * shape.sourceHeight * 3;
  std::vector<float> rows(values);
  for (std::size_t i = 0; i < values; ++i) rows[i] = source[i];
  return TwoPasses<std::uint8_t>(shape, rows, StoreByte);
}

std::vector<float> ReferenceRescaleFile(const RescaleShape& shape,
                                       const std::uint8_t* fileBytes,
                                       std::size_t fileSize) {
  const std::size_t values =
      static_cast<std::size_t>(shape.sourceWidth) * shape.sourceHeight * 3;
  std::vector<float> rows(values, 0.0f);
  for (std::size_t i = 0; i < values && (i + 1) * 4 <= fileSize; ++i) {
    std::memcpy(&rows[i], fileBytes + i * 4, 4);
  }
  return TwoPasses<float>(shape, rows, StoreFloat);
}

std::int32_t ReferenceRescaleTotal(const RescaleShape& s) {
  const std::int32_t sum = s.sourceWidth + s.sourceHeight;
  return sum > 100 ? sum : 100;
}

std::vector<std::int32_t> ReferenceRescaleSteps(const RescaleShape& s) {
  const std::int32_t interval = ReferenceRescaleTotal(s) / 100;
  std::vector<std::int32_t> steps;
  for (std::int32_t i = 0; i < s.sourceHeight; ++i) {
    if (i % interval == 0) steps.push_back(i);
  }
  for (std::int32_t j = 0; j < s.targetWidth; ++j) {
    if ((s.sourceHeight + j) % interval == 0) steps.push_back(s.sourceHeight + j);
  }
  return steps;
}

}  // namespace quorvel_fuzz
