#include "calibration_samples.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace imaging {
namespace {

constexpr int kBins = 256;
constexpr int kNoBin = -1;
// Consecutive frames may disagree by this much against the exposure order
// before a pixel counts as moving: 8-bit noise alone flips a code or two.
constexpr int kMonotoneSlack = 2;
constexpr int kMaxFlatnessTolerance = 64;

struct Grid {
  int stride = 1;
  int firstX = 0, firstY = 0;
  int columns = 0, rows = 0;
  std::int64_t Pixel(std::int64_t candidate, int width) const {
    const std::int64_t row = candidate / columns, column = candidate % columns;
    return (firstY + row * stride) * width + firstX + column * stride;
  }
};

Grid CandidateGrid(int width, int height, int candidatePixels) {
  Grid grid;
  const double pixels = static_cast<double>(width) * height;
  const double wanted = std::max(1, candidatePixels);
  grid.stride = std::max(1, static_cast<int>(std::sqrt(pixels / wanted)));
  // Away from the border where there is room for the 3x3 neighbourhood.
  const int margin = width >= 3 && height >= 3 ? 1 : 0;
  grid.firstX = std::min(margin + grid.stride / 2, width - 1 - margin);
  grid.firstY = std::min(margin + grid.stride / 2, height - 1 - margin);
  grid.columns = (width - margin - grid.firstX + grid.stride - 1) / grid.stride;
  grid.rows = (height - margin - grid.firstY + grid.stride - 1) / grid.stride;
  grid.columns = std::max(grid.columns, 1);
  grid.rows = std::max(grid.rows, 1);
  return grid;
}

// The spread of channel c's codes over the 3x3 neighbourhood of (x, y),
// clamped at the border.
int Spread(const RgbBytesView& frame, int x, int y, int c) {
  int low = 255, high = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    const int row = std::min(std::max(y + dy, 0), frame.height - 1);
    for (int dx = -1; dx <= 1; ++dx) {
      const int column = std::min(std::max(x + dx, 0), frame.width - 1);
      const int code =
          frame.pixels[(static_cast<std::size_t>(row) * frame.width + column) * 3 + c];
      low = std::min(low, code);
      high = std::max(high, code);
    }
  }
  return high - low;
}

// The candidate's bin for channel c, or kNoBin when it is not fit to learn
// from.
int BinOf(const ExposureSeries& series, const std::vector<int>& order,
          std::int64_t pixel, int c, int tolerance) {
  const RgbBytesView& first = series.frames[0];
  const int x = static_cast<int>(pixel % first.width);
  const int y = static_cast<int>(pixel / first.width);
  int sum = 0, unclipped = 0, previous = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const RgbBytesView& frame = series.frames[static_cast<std::size_t>(order[k])];
    const int code = frame.pixels[static_cast<std::size_t>(pixel) * 3 + c];
    if (k > 0 && code + kMonotoneSlack < previous) return kNoBin;
    previous = code;
    sum += code;
    if (code > 0 && code < 255) {
      ++unclipped;
      if (Spread(frame, x, y, c) > tolerance) return kNoBin;
    }
  }
  if (unclipped < 2) return kNoBin;
  const int frames = static_cast<int>(order.size());
  return static_cast<int>(static_cast<std::int64_t>(sum) * kBins / (255 * frames + 1));
}

// The largest per-bin quota whose total stays within `wanted`.
std::int64_t Quota(const std::vector<std::int64_t>& counts, std::int64_t wanted) {
  std::int64_t low = 0, high = *std::max_element(counts.begin(), counts.end());
  while (low < high) {
    const std::int64_t middle = low + (high - low + 1) / 2;
    std::int64_t total = 0;
    for (std::int64_t count : counts) total += std::min(count, middle);
    if (total <= wanted) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return std::max<std::int64_t>(low, 1);
}

}  // namespace

CalibrationSamples ChooseCalibrationSamples(const ExposureSeries& series,
                                            const SamplingOptions& options,
                                            int threads) {
  CheckSeries(series, 2);
  const std::vector<int> order = ShortestFirst(series.seconds);
  const int width = series.frames[0].width, height = series.frames[0].height;
  const Grid grid = CandidateGrid(width, height, options.candidatePixels);
  const std::int64_t candidates = static_cast<std::int64_t>(grid.columns) * grid.rows;
  const std::int64_t wanted = std::max(1, options.samplesPerChannel);

  CalibrationSamples samples;
  std::vector<std::int16_t> bins(static_cast<std::size_t>(candidates));
  for (int c = 0; c < 3; ++c) {
    int tolerance = std::max(0, options.flatnessTolerance);
    std::vector<std::int64_t> counts(kBins, 0);
    while (true) {
      ParallelFor(threads, candidates, 4096, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i) {
          bins[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
              BinOf(series, order, grid.Pixel(i, width), c, tolerance));
        }
      });
      std::fill(counts.begin(), counts.end(), 0);
      std::int64_t total = 0;
      for (std::int16_t bin : bins) {
        if (bin != kNoBin) {
          ++counts[static_cast<std::size_t>(bin)];
          ++total;
        }
      }
      if (4 * total >= wanted || tolerance >= kMaxFlatnessTolerance) break;
      tolerance = std::min(kMaxFlatnessTolerance, std::max(1, 2 * tolerance));
    }
    samples.flatnessTolerance[c] = tolerance;
    const std::int64_t quota = Quota(counts, wanted);
    std::vector<std::int64_t> seen(kBins, 0);
    for (std::int64_t i = 0; i < candidates; ++i) {
      const int bin = bins[static_cast<std::size_t>(i)];
      if (bin == kNoBin) continue;
      const std::int64_t count = counts[static_cast<std::size_t>(bin)];
      const std::int64_t take = std::min(count, quota);
      const std::int64_t t = seen[static_cast<std::size_t>(bin)]++;
      // Candidate t of the bin is taken when the evenly spaced sequence of
      // `take` picks out of `count` steps past it.
      if ((t + 1) * take / count > t * take / count) {
        samples.pixels[c].push_back(grid.Pixel(i, width));
      }
    }
  }
  return samples;
}

}  // namespace imaging
}  // namespace quorvel_hdr
