// The refinement of a frame's turn and shift on the grey levels, by
// Gauss-Newton steps, and the normal equations it and the tiles' fit solve.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "alignment/turn_stages.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace imaging {
namespace {

// The least a picture must tell its turn, against what it would tell were
// all its edges as far out as the half diagonal, for the refinement on
// grey levels to move it: content within a patch of under a tenth of the
// half diagonal in radius tells at most a hundredth, and a round patch
// (the sun alone) nothing but noise.
constexpr double kLeastTurnTold = 0.01;
// Levels this near black or white are left out (noise and clipping, not
// the scene), differences past kRobustLevels count less (an edge two
// frames blur differently), and the steps stop once the motion moves by
// less than kSettled of a pixel.
constexpr int kNearClipped = 4;
constexpr double kRobustLevels = 16.0;
constexpr double kSettled = 0.01;
// A frame level seen at fewer sampled pixels than this has no meaning in
// the reference's levels that can be trusted, and is left out.
constexpr std::int64_t kLeastLevelSamples = 16;

// For each of the frame's grey levels, the reference's level at the same
// share of the pixels (between codes, as a code's pixels spread over it):
// neighbouring exposures see one scene, so this maps the frame's levels
// onto the reference's whatever the two curves.
std::array<double, 256> MatchLevels(const GreyPicture& frame, const GreyPicture& reference) {
  std::array<double, 256> levels{};
  const double frameTotal = static_cast<double>(frame.pixels.size());
  const double referenceTotal = static_cast<double>(reference.pixels.size());
  double below = 0.0, referenceBelow = 0.0;
  int k = 0;
  for (int g = 0; g < 256; ++g) {
    const double share = (below + 0.5 * static_cast<double>(frame.histogram[g])) / frameTotal;
    below += static_cast<double>(frame.histogram[g]);
    while (k < 255 && (referenceBelow + static_cast<double>(reference.histogram[k])) /
                              referenceTotal < share) {
      referenceBelow += static_cast<double>(reference.histogram[k]);
      ++k;
    }
    const double inBin = static_cast<double>(reference.histogram[k]) / referenceTotal;
    const double into = inBin > 0.0 ? (share - referenceBelow / referenceTotal) / inBin : 0.5;
    levels[g] = k - 0.5 + std::min(std::max(into, 0.0), 1.0);
  }
  return levels;
}

}  // namespace

bool SolveNormalEquations(int size, const double n[][kMostUnknowns], const double r[],
                          double solution[]) {
  double m[kMostUnknowns][kMostUnknowns + 1];
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) m[i][j] = n[i][j];
    m[i][size] = r[i];
  }
  for (int column = 0; column < size; ++column) {
    int pivot = column;
    for (int i = column + 1; i < size; ++i) {
      if (std::fabs(m[i][column]) > std::fabs(m[pivot][column])) pivot = i;
    }
    if (!(std::fabs(m[pivot][column]) > 0.0)) return false;
    for (int j = 0; j <= size; ++j) std::swap(m[column][j], m[pivot][j]);
    for (int i = column + 1; i < size; ++i) {
      const double factor = m[i][column] / m[column][column];
      for (int j = column; j <= size; ++j) m[i][j] -= factor * m[column][j];
    }
  }
  for (int i = size - 1; i >= 0; --i) {
    double value = m[i][size];
    for (int j = i + 1; j < size; ++j) value -= m[i][j] * solution[j];
    solution[i] = value / m[i][i];
    if (!std::isfinite(solution[i])) return false;
  }
  return true;
}

FrameMotion GaussNewton(const GreyPicture& reference, const GreyPicture& frame,
                        FrameMotion motion, double sampledPixels, int steps, int threads) {
  const int width = reference.width, height = reference.height;
  if (width < 3 || height < 3) return motion;
  std::array<double, 256> levels = MatchLevels(frame, reference);
  std::array<bool, 256> known{};
  const int stride = std::max(1, static_cast<int>(std::ceil(std::sqrt(
                                     static_cast<double>(reference.pixels.size()) / sampledPixels))));
  const double cx = 0.5 * (width - 1), cy = 0.5 * (height - 1);
  const double halfDiagonal = 0.5 * std::hypot(width - 1.0, height - 1.0);
  const auto usable = [](int g) { return g > kNearClipped && g < 255 - kNearClipped; };
  const auto telling = [&](int g) { return usable(g) && known[static_cast<std::size_t>(g)]; };
  const std::int64_t rows = (height - 2 + stride - 1) / stride;
  // Per sampled row the sums of J J' (its upper half) and of J r, added up
  // in row order afterwards so that every thread count gives the same bits.
  constexpr int kUnknowns = 5, kSums = kUnknowns * (kUnknowns + 1) / 2 + kUnknowns;
  std::vector<double> sums(static_cast<std::size_t>(rows) * kSums);
  double gain = 1.0, offset = 0.0;
  for (int step = 0; step < steps; ++step) {
    const double c = std::cos(motion.angle), s = std::sin(motion.angle);
    // The frame's matched level seen at reference point (x, y), with the
    // cubic kernel: bilinear weights smooth a picture more half a pixel
    // between its pixels than on them, which pulls the motion towards whole
    // pixels (by a third of a pixel at 768x512). False where the frame has
    // no pixels or shows any of the sixteen near black or white.
    const auto seenAt = [&](double x, double y, double& seen) {
      const double u = x - cx, v = y - cy;
      const double fx = c * u - s * v + cx + motion.dx, fy = s * u + c * v + cy + motion.dy;
      // Checked before the conversion, which only the range makes defined.
      if (!(fx >= 1.0 && fx < width - 2.0 && fy >= 1.0 && fy < height - 2.0)) return false;
      const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
      double wx[4], wy[4];
      for (int k = 0; k < 4; ++k) {
        wx[k] = Cubic(fx - (x0 - 1 + k));
        wy[k] = Cubic(fy - (y0 - 1 + k));
      }
      double sum = 0.0;
      for (int j = 0; j < 4; ++j) {
        const std::uint8_t* row =
            frame.pixels.data() + static_cast<std::size_t>(y0 - 1 + j) * width + (x0 - 1);
        double across = 0.0;
        for (int k = 0; k < 4; ++k) {
          if (!telling(row[k])) return false;
          across += wx[k] * levels[row[k]];
        }
        sum += wy[j] * across;
      }
      seen = sum;
      return true;
    };
    // Each frame level's meaning in the reference's levels: the mean of
    // the reference's levels where the frame, seen through the motion so
    // far, shows it (whole numbers, so the sum is the same in any order).
    // It follows what the two frames show where they overlap, which the
    // pictures' histograms, over parts one of them does not show, miss.
    {
      const std::int64_t blocks = BlockCount(rows, 16);
      std::vector<std::int64_t> levelSums(static_cast<std::size_t>(blocks) * 512, 0);
      ParallelFor(threads, rows, 16, [&](std::int64_t begin, std::int64_t end) {
        std::int64_t* sum = levelSums.data() + static_cast<std::size_t>(begin / 16) * 512;
        for (std::int64_t row = begin; row < end; ++row) {
          const int y = 1 + static_cast<int>(row) * stride;
          const std::uint8_t* a = reference.pixels.data() + static_cast<std::size_t>(y) * width;
          for (int x = 1; x < width - 1; x += stride) {
            if (!usable(a[x])) continue;
            const double u = x - cx, v = y - cy;
            const double fx = c * u - s * v + cx + motion.dx, fy = s * u + c * v + cy + motion.dy;
            if (!(fx >= 0.0 && fx < width - 1.0 && fy >= 0.0 && fy < height - 1.0)) continue;
            const std::uint8_t g = frame.pixels[static_cast<std::size_t>(std::lround(fy)) * width +
                                                static_cast<std::size_t>(std::lround(fx))];
            sum[2 * g] += a[x];
            ++sum[2 * g + 1];
          }
        }
      });
      for (int g = 0; g < 256; ++g) {
        std::int64_t total = 0, count = 0;
        for (std::int64_t b = 0; b < blocks; ++b) {
          total += levelSums[static_cast<std::size_t>(b) * 512 + 2 * g];
          count += levelSums[static_cast<std::size_t>(b) * 512 + 2 * g + 1];
        }
        known[static_cast<std::size_t>(g)] = count >= kLeastLevelSamples;
        if (count >= kLeastLevelSamples) {
          levels[static_cast<std::size_t>(g)] = static_cast<double>(total) / static_cast<double>(count);
        }
      }
    }
    std::fill(sums.begin(), sums.end(), 0.0);
    ParallelFor(threads, rows, 16, [&](std::int64_t begin, std::int64_t end) {
      for (std::int64_t row = begin; row < end; ++row) {
        const int y = 1 + static_cast<int>(row) * stride;
        double* sum = sums.data() + static_cast<std::size_t>(row) * kSums;
        const std::uint8_t* a = reference.pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 1; x < width - 1; x += stride) {
          if (!usable(a[x]) || !usable(a[x - 1]) || !usable(a[x + 1]) || !usable(a[x - width]) ||
              !usable(a[x + width])) {
            continue;
          }
          double seen = 0.0, left = 0.0, right = 0.0, up = 0.0, down = 0.0;
          if (!seenAt(x, y, seen) || !seenAt(x - 1, y, left) || !seenAt(x + 1, y, right) ||
              !seenAt(x, y - 1, up) || !seenAt(x, y + 1, down)) {
            continue;
          }
          const double r = a[x] - (gain * seen + offset);
          const double gx = 0.25 * (a[x + 1] - a[x - 1] + gain * (right - left));
          const double gy = 0.25 * (a[x + width] - a[x - width] + gain * (down - up));
          const double u = x - cx, v = y - cy;
          const double j[kUnknowns] = {gy * u - gx * v, gx, gy, seen, 1.0};
          const double w = std::fabs(r) <= kRobustLevels ? 1.0 : kRobustLevels / std::fabs(r);
          int k = 0;
          for (int i = 0; i < kUnknowns; ++i) {
            for (int m = i; m < kUnknowns; ++m) sum[k++] += w * j[i] * j[m];
          }
          for (int i = 0; i < kUnknowns; ++i) sum[k++] += w * j[i] * r;
        }
      }
    });
    double total[kSums] = {};
    for (std::int64_t row = 0; row < rows; ++row) {
      for (int k = 0; k < kSums; ++k) total[k] += sums[static_cast<std::size_t>(row) * kSums + k];
    }
    double n[kUnknowns][kMostUnknowns], r[kUnknowns];
    int k = 0;
    for (int i = 0; i < kUnknowns; ++i) {
      for (int m = i; m < kUnknowns; ++m) n[i][m] = n[m][i] = total[k++];
    }
    for (int i = 0; i < kUnknowns; ++i) r[i] = total[k++];
    // As in FitTiles: a frame that cannot tell a turn (a round sun alone)
    // keeps the turn it came with, its shift following the sun. What the
    // turn is told beyond what the shifts explain (the Schur complement of
    // the shifts) is compared with what the same edges would tell at the
    // half diagonal; under kLeastTurnTold of it the turn is held.
    const double shifts = n[1][1] * n[2][2] - n[1][2] * n[1][2];
    const double told =
        shifts > 0.0 ? n[0][0] - (n[0][1] * (n[2][2] * n[0][1] - n[1][2] * n[0][2]) +
                                  n[0][2] * (n[1][1] * n[0][2] - n[1][2] * n[0][1])) / shifts
                     : 0.0;
    const double allOver = (n[1][1] + n[2][2]) * halfDiagonal * halfDiagonal;
    if (!(told >= kLeastTurnTold * allOver)) {
      for (int i = 1; i < kUnknowns; ++i) n[0][i] = n[i][0] = 0.0;
      r[0] = 0.0;
      n[0][0] = allOver;
    }
    n[0][0] += kTurnPull * allOver;
    double solution[kUnknowns];
    if (!SolveNormalEquations(kUnknowns, n, r, solution)) break;
    // The linearisation holds within a pixel or so: a longer step is cut
    // to a pixel at its furthest, and the next step goes on from there.
    const double reach = std::max({std::fabs(solution[0]) * halfDiagonal,
                                   std::fabs(solution[1]), std::fabs(solution[2])});
    const double part = reach > 1.0 ? 1.0 / reach : 1.0;
    motion = Compose(motion, FrameMotion{part * solution[0], part * solution[1],
                                         part * solution[2]});
    gain += part * solution[3];
    offset += part * solution[4];
    if (reach < kSettled) break;
  }
  return motion;
}

}  // namespace imaging
}  // namespace quorvel_hdr
