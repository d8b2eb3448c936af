// Durand and Dorsey 2002: base and detail by a bilateral filter, the base
// compressed; the filter through Paris and Durand's bilateral grid.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/worker_threads.h"
#include "tone_luminance.h"
#include "tone_operators.h"

namespace quorvel_hdr {
namespace imaging {
namespace {

constexpr int kPad = 2;  // cells around the grid so its blur needs no edge cases
constexpr float kIntensityWeights[3] = {20.0f / 61.0f, 40.0f / 61.0f, 1.0f / 61.0f};

struct Grid {
  int nx = 0, ny = 0, nz = 0;
  std::vector<double> sums, counts;
  std::size_t At(int x, int y, int z) const {
    return (static_cast<std::size_t>(z) * ny + y) * nx + x;
  }
};

// [1 4 6 4 1] / 16 along one axis of both arrays, about a Gaussian of one
// cell.
void BlurAxis(Grid& grid, int axis) {
  const int n = axis == 0 ? grid.nx : axis == 1 ? grid.ny : grid.nz;
  const std::ptrdiff_t stride = axis == 0 ? 1 : axis == 1 ? grid.nx : static_cast<std::ptrdiff_t>(grid.nx) * grid.ny;
  static const double kTaps[5] = {1.0 / 16, 4.0 / 16, 6.0 / 16, 4.0 / 16, 1.0 / 16};
  for (std::vector<double>* values : {&grid.sums, &grid.counts}) {
    std::vector<double> out(values->size(), 0.0);
    for (std::size_t start = 0; start < values->size(); ++start) {
      const int position = static_cast<int>((start / stride) % n);
      double sum = 0.0;
      for (int k = -2; k <= 2; ++k) {
        const int q = position + k;
        if (q >= 0 && q < n) sum += kTaps[k + 2] * (*values)[start + k * stride];
      }
      out[start] = sum;
    }
    *values = std::move(out);
  }
}

}  // namespace

RgbImage ToneMapDurand(const RgbFloatsView& radiance, const DurandOptions& options, int threads) {
  if (!(options.spatialSigma > 0.0) || !(options.rangeSigma > 0.0) || !(options.contrast > 1.0) ||
      !std::isfinite(options.spatialSigma + options.rangeSigma + options.contrast)) {
    throw std::invalid_argument(
        "Durand's sigmas must be positive and its contrast above 1, all finite");
  }
  if (!(options.saturation >= 0.0 && options.saturation <= 1.0)) {
    throw std::invalid_argument("Durand's saturation must lie between 0 and 1");
  }
  const WorldLuminance world = MeasureLuminance(radiance, threads, kIntensityWeights);
  const int width = world.width, height = world.height;
  const std::size_t count = world.values.size();
  std::vector<float> display(count, 0.0f);
  float floor = 0.0f;
  for (float v : world.values) {
    if (v > 0.0f && (floor == 0.0f || v < floor)) floor = v;
  }
  if (count == 0 || floor == 0.0f) return EncodeDisplayLuminance(radiance, world, display, threads);

  std::vector<float> logs(count);
  float low = HUGE_VALF, high = -HUGE_VALF;
  for (std::size_t i = 0; i < count; ++i) {
    logs[i] = static_cast<float>(std::log10(std::max(world.values[i], floor)));
    low = std::min(low, logs[i]);
    high = std::max(high, logs[i]);
  }
  const double cell = std::max(1.0, options.spatialSigma * std::max(width, height));
  const double depth = options.rangeSigma;
  Grid grid;
  grid.nx = static_cast<int>((width - 1) / cell) + 1 + 2 * kPad;
  grid.ny = static_cast<int>((height - 1) / cell) + 1 + 2 * kPad;
  grid.nz = static_cast<int>((high - low) / depth) + 1 + 2 * kPad;
  const std::size_t cells = static_cast<std::size_t>(grid.nx) * grid.ny * grid.nz;
  grid.sums.assign(cells, 0.0);
  grid.counts.assign(cells, 0.0);
  // Each pixel into its nearest cell, in scan order (one order, one sum).
  for (int y = 0; y < height; ++y) {
    const int gy = static_cast<int>(std::lround(y / cell)) + kPad;
    for (int x = 0; x < width; ++x) {
      const float l = logs[static_cast<std::size_t>(y) * width + x];
      const std::size_t at = grid.At(static_cast<int>(std::lround(x / cell)) + kPad, gy,
                                     static_cast<int>(std::lround((l - low) / depth)) + kPad);
      grid.sums[at] += l;
      grid.counts[at] += 1.0;
    }
  }
  for (int axis = 0; axis < 3; ++axis) BlurAxis(grid, axis);

  // Trilinear slicing: the base layer.
  std::vector<float> base(count);
  ParallelFor(threads, height, 16, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y) {
      const double fy = y / cell + kPad;
      const int y0 = static_cast<int>(fy);
      const double ty = fy - y0;
      for (int x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        const double fx = x / cell + kPad, fz = (logs[i] - low) / depth + kPad;
        const int x0 = static_cast<int>(fx), z0 = static_cast<int>(fz);
        const double tx = fx - x0, tz = fz - z0;
        double sum = 0.0, weight = 0.0;
        for (int k = 0; k < 8; ++k) {
          const int dx = k & 1, dy = (k >> 1) & 1, dz = k >> 2;
          const double w = (dx ? tx : 1.0 - tx) * (dy ? ty : 1.0 - ty) * (dz ? tz : 1.0 - tz);
          const std::size_t at = grid.At(x0 + dx, y0 + dy, z0 + dz);
          sum += w * grid.sums[at];
          weight += w * grid.counts[at];
        }
        base[i] = weight > 0.0 ? static_cast<float>(sum / weight) : logs[i];
      }
    }
  });
  const auto range = std::minmax_element(base.begin(), base.end());
  const double baseLow = *range.first, baseHigh = *range.second;
  const double factor =
      baseHigh > baseLow ? std::log10(options.contrast) / (baseHigh - baseLow) : 1.0;
  // The displayed log10 luminance: the base compressed, the detail kept.
  std::vector<float> shown(count);
  for (std::size_t i = 0; i < count; ++i) {
    shown[i] = static_cast<float>((base[i] - baseHigh) * factor + logs[i] - base[i]);
  }
  // No pixel may come out darker than a neighbour it outshines in the
  // scene. A pixel on the rim of a small bright source (a lamp's
  // antialiased edge, between the lamp and its glow) has few pixels of its
  // own level near it, so its base leans towards the source's; its detail,
  // kept whole, then drops it below the glow outside: a dark ring around
  // every lamp. Raised to the brightest of its darker neighbours, it falls
  // in order between the glow and the source. Pixels are only raised, from
  // the values before any was, so one pass settles it.
  ParallelFor(threads, height, 16, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        if (!(world.values[i] > 0.0f)) continue;
        float value = shown[i];
        for (std::int64_t ny = std::max<std::int64_t>(y - 1, 0);
             ny <= std::min<std::int64_t>(y + 1, height - 1); ++ny) {
          for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
            const std::size_t n = static_cast<std::size_t>(ny) * width + nx;
            if (logs[n] < logs[i] && world.values[n] > 0.0f) value = std::max(value, shown[n]);
          }
        }
        display[i] = static_cast<float>(std::pow(10.0, static_cast<double>(value)));
      }
    }
  });
  return EncodeDisplayLuminance(radiance, world, display, threads, options.saturation);
}

RgbImage ToneMapWith(ToneOperator op, const RgbFloatsView& radiance, int threads) {
  switch (op) {
    case ToneOperator::kReinhardGlobal:
      return ToneMapReinhardGlobal(radiance, ReinhardGlobalOptions{}, threads);
    case ToneOperator::kReinhardLocal:
      return ToneMapReinhardLocal(radiance, ReinhardLocalOptions{}, threads);
    case ToneOperator::kDurand: return ToneMapDurand(radiance, DurandOptions{}, threads);
    case ToneOperator::kDrago: break;
  }
  return ToneMapDrago(radiance, DragoOptions{}, threads);
}

namespace {
const struct {
  ToneOperator op;
  const char* name;
} kNames[] = {{ToneOperator::kReinhardGlobal, "reinhard"},
              {ToneOperator::kReinhardLocal, "reinhard-local"},
              {ToneOperator::kDrago, "drago"},
              {ToneOperator::kDurand, "durand"}};
}  // namespace

bool ToneOperatorNamed(const std::string& name, ToneOperator& op) {
  for (const auto& entry : kNames) {
    if (name == entry.name) {
      op = entry.op;
      return true;
    }
  }
  return false;
}

const char* ToneOperatorName(ToneOperator op) {
  for (const auto& entry : kNames) {
    if (entry.op == op) return entry.name;
  }
  return "drago";
}

}  // namespace imaging
}  // namespace quorvel_hdr
