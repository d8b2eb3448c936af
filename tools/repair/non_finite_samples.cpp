#include "repair/non_finite_samples.h"

#include <cmath>

namespace quorvel_hdr::imaging {

std::int64_t NonFiniteSamples::Count(NonFiniteKind kind) const {
  std::int64_t count = 0;
  for (NonFiniteKind k : kinds) count += k == kind ? 1 : 0;
  return count;
}

std::string NonFiniteSamples::Describe() const {
  std::string parts;
  const struct {
    NonFiniteKind kind;
    const char* name;
  } names[] = {{NonFiniteKind::kPositiveInfinity, "+Inf"},
               {NonFiniteKind::kNegativeInfinity, "-Inf"},
               {NonFiniteKind::kNaN, "NaN"}};
  for (const auto& entry : names) {
    const std::int64_t count = Count(entry.kind);
    if (count == 0) continue;
    parts += (parts.empty() ? "" : ", ") + std::to_string(count) + " " + entry.name;
  }
  const std::size_t total = positions.size();
  return std::to_string(total) + (total == 1 ? " sample is" : " samples are") +
         " not finite (" + parts + ")";
}

NonFiniteSamples FillNonFinite(FloatImage& image) {
  NonFiniteSamples found;
  float* samples = image.pixels.data();
  const std::size_t count = image.pixels.size();
  for (std::size_t i = 0; i < count; ++i) {
    const float value = samples[i];
    if (std::isfinite(value)) continue;
    found.positions.push_back(i);
    found.kinds.push_back(std::isnan(value) ? NonFiniteKind::kNaN
                          : value > 0.0f    ? NonFiniteKind::kPositiveInfinity
                                            : NonFiniteKind::kNegativeInfinity);
  }
  // Every replacement from the finite samples as they were, then all put
  // in place: neighbouring non-finite samples do not feed one another.
  const std::size_t rowSamples = static_cast<std::size_t>(image.width) * 3;
  std::vector<float> fills(found.positions.size());
  for (std::size_t k = 0; k < found.positions.size(); ++k) {
    const std::size_t i = found.positions[k];
    const std::size_t x = i % rowSamples / 3, y = i / rowSamples;
    double sum = 0.0;
    int used = 0;
    const auto take = [&](std::size_t j) {
      if (std::isfinite(samples[j])) {
        sum += samples[j];
        ++used;
      }
    };
    if (x > 0) take(i - 3);
    if (x + 1 < static_cast<std::size_t>(image.width)) take(i + 3);
    if (y > 0) take(i - rowSamples);
    if (y + 1 < static_cast<std::size_t>(image.height)) take(i + rowSamples);
    fills[k] = used > 0 ? static_cast<float>(sum / used) : 0.0f;
  }
  for (std::size_t k = 0; k < found.positions.size(); ++k) samples[found.positions[k]] = fills[k];
  return found;
}

void PaintNonFinite(const NonFiniteSamples& samples, RgbImage& picture) {
  for (std::size_t k = 0; k < samples.positions.size(); ++k) {
    picture.pixels[samples.positions[k]] =
        samples.kinds[k] == NonFiniteKind::kPositiveInfinity ? 255 : 0;
  }
}

}  // namespace quorvel_hdr::imaging
