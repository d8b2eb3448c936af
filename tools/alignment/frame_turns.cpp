#include "frame_turns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace imaging {
namespace {

// The level a turn is first measured at: the first no wider than this,
// where a degree moves the corners by a few pixels and a search over every
// shift a turn can give a tile is cheap.
constexpr int kFirstTurnWidth = 800;
// The picture is cut into kTiles x kTiles tiles, each of which finds its
// own shift; a turn shows as shifts that change across the picture.
constexpr int kTiles = 6;
// A tile whose bitmaps agree less than this beyond chance at its best
// shift (noise, or a part one frame shows clipped) tells nothing.
constexpr double kLeastTileAgreement = 0.3;
// A tile whose shift lies further than this (in the level's pixels) from
// the motion the others agree on is left out of the fit.
constexpr double kTileOutlier = 1.0;
// How faintly a turn is pulled towards the one a frame came with, against
// the shifts' weight (times the half diagonal squared): enough to hold a
// turn nothing tells (the round sun alone), far too little to move one the
// picture tells.
constexpr double kTurnPull = 1e-3;
// The least a picture must tell its turn, against what it would tell were
// all its edges as far out as the half diagonal, for the refinement on
// grey levels to move it: content within a patch of under a tenth of the
// half diagonal in radius tells at most a hundredth, and a round patch
// (the sun alone) nothing but noise.
constexpr double kLeastTurnTold = 0.01;
// A turn moving the corners by less than this at full size is not told
// from noise: the frame keeps its whole-pixel shift.
constexpr double kLeastCornerMove = 1.0;
// The refinement on grey levels (GaussNewton): at most about this many
// pixels per step, levels this near black or white left out (noise and
// clipping, not the scene), differences past kRobustLevels counting less
// (an edge two frames blur differently), and steps until the motion moves
// by less than kSettled of a pixel.
constexpr double kSampledPixels = 1 << 19;
constexpr int kNearClipped = 4;
constexpr double kRobustLevels = 16.0;
constexpr int kGaussNewtonSteps = 16;
// The glance that tells whether there is a turn at all (MeasureTurn).
constexpr double kGlancePixels = 1 << 16;
constexpr int kGlanceSteps = 4;
constexpr double kSettled = 0.01;
// A frame level seen at fewer sampled pixels than this has no meaning in
// the reference's levels that can be trusted, and is left out.
constexpr std::int64_t kLeastLevelSamples = 16;

double Cubic(double x) {
  // Keys' cubic convolution kernel with a = -0.5.
  constexpr double a = -0.5;
  x = std::fabs(x);
  if (x <= 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
  if (x < 2.0) return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
  return 0.0;
}

bool Whole(double v) { return v == std::floor(v) && std::fabs(v) < 1e9; }

// inner first, then outer: p -> outer(inner(p)), both about one centre.
FrameMotion Compose(const FrameMotion& outer, const FrameMotion& inner) {
  const double c = std::cos(outer.angle), s = std::sin(outer.angle);
  return {outer.angle + inner.angle, outer.dx + c * inner.dx - s * inner.dy,
          outer.dy + s * inner.dx + c * inner.dy};
}

FrameMotion Scaled(const FrameMotion& motion, double factor) {
  return {motion.angle, motion.dx * factor, motion.dy * factor};
}

// The frame's grey seen through `motion` (in this level's pixels) in the
// reference's geometry, bilinearly between its pixels so that a fraction
// of a pixel moves what the bitmaps see; what falls outside the frame
// takes the frame's median, which lies inside its own exclusion band and
// so is never compared.
GreyPicture Turned(const GreyPicture& frame, const FrameMotion& motion, int threads) {
  GreyPicture out;
  out.width = frame.width;
  out.height = frame.height;
  out.pixels.resize(frame.pixels.size());
  const std::uint8_t fill = static_cast<std::uint8_t>(GreyAtPercentile(frame, 0.5));
  const double cx = 0.5 * (frame.width - 1), cy = 0.5 * (frame.height - 1);
  const double c = std::cos(motion.angle), s = std::sin(motion.angle);
  ParallelFor(threads, frame.height, 64, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t y = begin; y < end; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const double u = x - cx, v = static_cast<double>(y) - cy;
        const double fx = c * u - s * v + cx + motion.dx, fy = s * u + c * v + cy + motion.dy;
        std::uint8_t grey = fill;
        // Checked before the conversion, which only the range makes defined.
        if (fx >= 0.0 && fx < frame.width - 1.0 && fy >= 0.0 && fy < frame.height - 1.0) {
          const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
          const double ax = fx - x0, ay = fy - y0;
          const std::uint8_t* p =
              frame.pixels.data() + static_cast<std::size_t>(y0) * frame.width + x0;
          const double top = p[0] + ax * (p[1] - p[0]);
          const double bottom = p[frame.width] + ax * (p[frame.width + 1] - p[frame.width]);
          grey = static_cast<std::uint8_t>(std::lround(top + ay * (bottom - top)));
        }
        out.pixels[static_cast<std::size_t>(y) * frame.width + x] = grey;
      }
    }
  });
  for (std::uint8_t g : out.pixels) ++out.histogram[g];
  return out;
}

// The evidence of the frame seen through `motion` (in the level's pixels)
// against one level of the reference's pyramid.
double EvidenceAt(const GreyPicture& reference, const GreyPicture& frame,
                  const FrameMotion& motion, const AlignmentOptions& options, int threads) {
  AlignmentOptions search = options;
  search.maxShift = 0;
  return AlignPyramids(std::vector<GreyPicture>(1, reference),
                       std::vector<GreyPicture>(1, Turned(frame, motion, threads)), search,
                       threads)
      .evidence;
}

// The solution of the normal equations n x = r of `size` unknowns (at
// most kMostUnknowns), by elimination with partial pivoting; false when
// they are singular.
constexpr int kMostUnknowns = 5;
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

// One tile's shift: where the turned frame's tile shows what the
// reference's shows, to a fraction of a pixel, and how sharply its
// bitmaps' disagreement rises either side in each direction (the weight
// of each coordinate in the fit: a tile of horizontal edges tells y, not
// x). u, v: the tile's centre from the picture's.
struct TileShift {
  double x = 0.0, y = 0.0;
  double weightX = 0.0, weightY = 0.0;
  double u = 0.0, v = 0.0;
};

double ShareDisagreeing(const Compared& compared) {
  return compared.pixels > 0
             ? static_cast<double>(compared.disagreeing) / static_cast<double>(compared.pixels)
             : 1.0;
}

// Every shift within reach, the one whose bitmaps disagree least kept
// (nearest first on ties); then the fraction from the disagreement either
// side of it in each direction, fitted by a V (two lines of one slope
// through the three shares), the shape two bitmaps' disagreement takes
// around the right shift. Each tile is cut at its own percentile, so a
// part whose contour the whole picture's median misses still tells its
// shift. False when the tile tells nothing.
bool MeasureTile(const GreyPicture& a, const GreyPicture& b, int reach, int exclusion,
                 TileShift& tile) {
  const double percentile = CommonPercentile(a, b, exclusion);
  const ThresholdBitmaps bitsA =
      MakeThresholdBitmaps(a, GreyAtPercentile(a, percentile), exclusion, 1);
  const ThresholdBitmaps bitsB =
      MakeThresholdBitmaps(b, GreyAtPercentile(b, percentile), exclusion, 1);
  int bestX = 0, bestY = 0;
  double best = 2.0;
  for (int ring = 0; ring <= reach; ++ring) {
    for (int dy = -ring; dy <= ring; ++dy) {
      for (int dx = -ring; dx <= ring; ++dx) {
        if (std::max(std::abs(dx), std::abs(dy)) != ring) continue;
        const double share = ShareDisagreeing(CountCompared(bitsA, bitsB, dx, dy, 1));
        if (share < best) {
          best = share;
          bestX = dx;
          bestY = dy;
        }
      }
    }
  }
  if (AgreementBeyondChance(CountCompared(bitsA, bitsB, bestX, bestY, 1), a.pixels.size()) <
      kLeastTileAgreement) {
    return false;
  }
  const auto fit = [&](int stepX, int stepY, double& offset, double& weight) {
    const double before =
        ShareDisagreeing(CountCompared(bitsA, bitsB, bestX - stepX, bestY - stepY, 1));
    const double after =
        ShareDisagreeing(CountCompared(bitsA, bitsB, bestX + stepX, bestY + stepY, 1));
    const double slope = std::max(before, after) - best;
    offset = slope > 0.0 ? std::min(std::max((before - after) / (2.0 * slope), -0.5), 0.5) : 0.0;
    weight = std::max(slope, 0.0) * static_cast<double>(a.pixels.size());
  };
  double offsetX = 0.0, offsetY = 0.0;
  fit(1, 0, offsetX, tile.weightX);
  fit(0, 1, offsetY, tile.weightY);
  tile.x = bestX + offsetX;
  tile.y = bestY + offsetY;
  return true;
}

// The small turn and shift that best explain the tiles' shifts, least
// squares weighted by each coordinate's weight: a tile at (u, v) from the
// centre moves by (tx - turn v, ty + turn u). A faint pull of the turn
// towards 0 keeps a frame whose tiles cannot tell a turn (a round sun
// alone) at the turn it came with. Tiles further than kTileOutlier from
// the fit are left out one at a time, worst first, and the rest fitted
// again. False when no tile is left.
bool FitTiles(std::vector<TileShift> tiles, double halfDiagonal, FrameMotion& step) {
  while (!tiles.empty()) {
    double n[3][kMostUnknowns] = {}, r[3] = {}, total = 0.0;
    for (const TileShift& t : tiles) {
      const double rowX[3] = {-t.v, 1.0, 0.0}, rowY[3] = {t.u, 0.0, 1.0};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          n[i][j] += t.weightX * rowX[i] * rowX[j] + t.weightY * rowY[i] * rowY[j];
        }
        r[i] += t.weightX * rowX[i] * t.x + t.weightY * rowY[i] * t.y;
      }
      total += t.weightX + t.weightY;
    }
    if (!(total > 0.0)) return false;
    n[0][0] += kTurnPull * total * halfDiagonal * halfDiagonal;
    // A tiny floor under each shift's weight keeps the equations solvable
    // when no tile has edges in one direction.
    n[1][1] += 1e-6 * total;
    n[2][2] += 1e-6 * total;
    double solution[3];
    if (!SolveNormalEquations(3, n, r, solution)) return false;
    step = {solution[0], solution[1], solution[2]};
    std::size_t worst = 0;
    double worstDistance = -1.0;
    for (std::size_t k = 0; k < tiles.size(); ++k) {
      const TileShift& t = tiles[k];
      const double ex = t.weightX > 0.0 ? std::fabs(step.dx - step.angle * t.v - t.x) : 0.0;
      const double ey = t.weightY > 0.0 ? std::fabs(step.dy + step.angle * t.u - t.y) : 0.0;
      if (std::max(ex, ey) > worstDistance) {
        worstDistance = std::max(ex, ey);
        worst = k;
      }
    }
    if (worstDistance <= kTileOutlier) return true;
    tiles.erase(tiles.begin() + static_cast<std::ptrdiff_t>(worst));
  }
  return false;
}

// The motion (in the level's pixels) refined by the tiles' shifts within
// `reach` of where it puts them; the motion as it was when no tile tells.
FrameMotion FitTileShifts(const GreyPicture& reference, const GreyPicture& frame,
                          const FrameMotion& motion, int reach, const AlignmentOptions& options,
                          int threads) {
  const GreyPicture turned = Turned(frame, motion, threads);
  const double halfDiagonal = 0.5 * std::hypot(reference.width - 1.0, reference.height - 1.0);
  // The tiles keep clear of where the turned frame has no pixels: the
  // shift's side of the picture, and the turn's reach all round.
  const double spread = std::fabs(motion.angle) * halfDiagonal + 2.0;
  const int insetX = static_cast<int>(std::ceil(std::max(-motion.dx, 0.0) + spread));
  const int insetY = static_cast<int>(std::ceil(std::max(-motion.dy, 0.0) + spread));
  const int width = reference.width - insetX -
                    static_cast<int>(std::ceil(std::max(motion.dx, 0.0) + spread));
  const int height = reference.height - insetY -
                     static_cast<int>(std::ceil(std::max(motion.dy, 0.0) + spread));
  if (width < kTiles * (2 * reach + 8) || height < kTiles * (2 * reach + 8)) return motion;
  std::vector<TileShift> tiles(kTiles * kTiles);
  std::vector<char> told(tiles.size(), 0);
  ParallelFor(threads, static_cast<std::int64_t>(tiles.size()), 1,
              [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t k = begin; k < end; ++k) {
                  const int i = static_cast<int>(k % kTiles), j = static_cast<int>(k / kTiles);
                  const int left = insetX + i * width / kTiles;
                  const int right = insetX + (i + 1) * width / kTiles;
                  const int top = insetY + j * height / kTiles;
                  const int bottom = insetY + (j + 1) * height / kTiles;
                  TileShift& tile = tiles[static_cast<std::size_t>(k)];
                  tile.u = 0.5 * (left + right - 1) - 0.5 * (reference.width - 1);
                  tile.v = 0.5 * (top + bottom - 1) - 0.5 * (reference.height - 1);
                  told[static_cast<std::size_t>(k)] = MeasureTile(
                      CropGrey(reference, left, top, right - left, bottom - top),
                      CropGrey(turned, left, top, right - left, bottom - top), reach,
                      options.exclusion, tile);
                }
              });
  std::vector<TileShift> telling;
  for (std::size_t k = 0; k < tiles.size(); ++k) {
    if (told[k]) telling.push_back(tiles[k]);
  }
  FrameMotion step;
  if (!FitTiles(telling, halfDiagonal, step)) return motion;
  return Compose(motion, step);
}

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

// The motion (in the level's pixels) refined to a fraction of a pixel on
// the grey levels themselves: the bitmaps tell where a contour lies to a
// pixel, the levels either side of an edge how far into the pixel. Each
// Gauss-Newton step finds the small turn and shift (and a gain and offset
// of the matched levels, what the matching leaves, so that it does not
// pass for a shift) that best explain the difference between the
// reference and the frame seen through the motion, by the mean of the two
// pictures' gradients, over the pixels neither shows near black or white.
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

}  // namespace

TurnMeasure MeasureTurn(const std::vector<GreyPicture>& references,
                        const std::vector<GreyPicture>& frames, const PairShift& plainShift,
                        bool resampledAnyway, const AlignmentOptions& options, int threads) {
  TurnMeasure result;
  const FrameShift shift = plainShift.shift;
  result.motion = {0.0, static_cast<double>(shift.dx), static_cast<double>(shift.dy)};
  result.refined = result.motion;
  result.refinedEvidence = result.evidence = plainShift.evidence;
  if (!(options.maxTurnDegrees > 0.0) || references.empty() || frames.empty() ||
      references[0].width != frames[0].width || references[0].height != frames[0].height) {
    return result;
  }
  const double largest = options.maxTurnDegrees * kRadiansPerDegree;
  const int levels = static_cast<int>(std::min(references.size(), frames.size()));
  int first = 0;
  while (first + 1 < levels &&
         references[static_cast<std::size_t>(first)].width > kFirstTurnWidth) {
    ++first;
  }
  const auto halfDiagonal = [&](int level) {
    const GreyPicture& picture = references[static_cast<std::size_t>(level)];
    return 0.5 * std::hypot(picture.width - 1.0, picture.height - 1.0);
  };
  // The first level: each tile's shift searched as far as the largest turn
  // moves it from the plain shift, and the turn fitted to them; then the
  // grey levels' refinement there and at every finer level, from the
  // motion of the level above.
  FrameMotion motion = Scaled(result.motion, std::ldexp(1.0, -first));
  const int firstReach = static_cast<int>(std::ceil(largest * halfDiagonal(first))) + 2;
  motion = FitTileShifts(references[static_cast<std::size_t>(first)],
                         frames[static_cast<std::size_t>(first)], motion, firstReach, options,
                         threads);
  // Whether there is a turn at all is told by a few coarse steps on a
  // sample of the first level: no turn there is none at full size, and a
  // frame that is not resampled anyway is done (the frames of a shaken
  // series, at the cost of a hundred milliseconds for six 24-megapixel
  // frames).
  if (!resampledAnyway) {
    const FrameMotion glance =
        GaussNewton(references[static_cast<std::size_t>(first)],
                    frames[static_cast<std::size_t>(first)], motion, kGlancePixels, kGlanceSteps,
                    threads);
    if (!(std::fabs(glance.angle) * halfDiagonal(0) >= kLeastCornerMove)) return result;
  }
  for (int level = first; level >= 0; --level) {
    if (level < first) motion = Scaled(motion, 2.0);
    motion = GaussNewton(references[static_cast<std::size_t>(level)],
                         frames[static_cast<std::size_t>(level)], motion, kSampledPixels,
                         kGaussNewtonSteps, threads);
  }
  // A turn past the search's reach is no measurement.
  if (!(std::fabs(motion.angle) <= 1.5 * largest)) return result;
  result.refined = motion;
  result.refinedEvidence = EvidenceAt(references[0], frames[0], motion, options, threads);
  // A turn must move the corners by a pixel and match no worse than none;
  // else the frame keeps its whole-pixel shift, exactly as the shift
  // search found it.
  if (std::fabs(motion.angle) * halfDiagonal(0) < kLeastCornerMove ||
      !(result.refinedEvidence >= plainShift.evidence)) {
    return result;
  }
  result.turned = true;
  result.motion = motion;
  result.evidence = result.refinedEvidence;
  return result;
}

FrameMotion ComposeMotions(const FrameMotion& neighbour, const FrameMotion& step) {
  // p_far = step(neighbour(p)): the neighbour's motion first.
  if (neighbour.angle == 0.0 && step.angle == 0.0) {
    return {0.0, neighbour.dx + step.dx, neighbour.dy + step.dy};
  }
  return Compose(step, neighbour);
}

AlignedFrames ResampleToOverlap(const std::vector<RgbBytesView>& frames,
                                const std::vector<FrameMotion>& motions, int threads) {
  if (frames.empty() || motions.size() != frames.size()) {
    throw std::invalid_argument(std::to_string(motions.size()) + " motions for " +
                                std::to_string(frames.size()) + " frames; give one per frame");
  }
  std::vector<FrameShift> shifts;
  bool turned = false;
  for (const FrameMotion& motion : motions) {
    const bool whole = motion.angle == 0.0 && Whole(motion.dx) && Whole(motion.dy);
    turned = turned || !whole;
    shifts.push_back(whole ? FrameShift{static_cast<int>(motion.dx), static_cast<int>(motion.dy)}
                           : FrameShift{});
  }
  if (!turned) return CropToOverlap(frames, shifts, threads);
  const int width = frames[0].width, height = frames[0].height;
  const double halfDiagonal = 0.5 * std::hypot(width - 1.0, height - 1.0);
  double left = 0.0, top = 0.0, right = width, bottom = height;
  for (std::size_t m = 0; m < frames.size(); ++m) {
    if (frames[m].pixels == nullptr || frames[m].width != width || frames[m].height != height) {
      throw std::invalid_argument("frame " + std::to_string(m) +
                                  " is empty or not the size of frame 0");
    }
    // How far the turn moves a pixel at most, and the kernel's taps (one
    // before the sample, two after).
    const double reach = std::fabs(motions[m].angle) * halfDiagonal;
    const double before = reach > 0.0 ? reach + 1.0 : 0.0, after = reach > 0.0 ? reach + 2.0 : 0.0;
    left = std::max(left, std::ceil(before - motions[m].dx));
    top = std::max(top, std::ceil(before - motions[m].dy));
    right = std::min(right, std::floor(width - after - motions[m].dx));
    bottom = std::min(bottom, std::floor(height - after - motions[m].dy));
  }
  if (!(left < right && top < bottom)) {
    throw std::invalid_argument("the turned and shifted frames share no pixel");
  }
  AlignedFrames aligned =
      MakeAlignedFrames(static_cast<int>(left), static_cast<int>(top),
                        static_cast<int>(right - left), static_cast<int>(bottom - top), frames.size());
  const double cx = 0.5 * (width - 1), cy = 0.5 * (height - 1);
  for (std::size_t m = 0; m < frames.size(); ++m) {
    RgbImage& out = aligned.frames[m];
    const FrameMotion& motion = motions[m];
    const double c = std::cos(motion.angle), s = std::sin(motion.angle);
    const std::uint8_t* source = frames[m].pixels;
    ParallelFor(threads, out.height, 16, [&](std::int64_t begin, std::int64_t end) {
      for (std::int64_t y = begin; y < end; ++y) {
        std::uint8_t* target = out.pixels.data() + static_cast<std::size_t>(y) * out.width * 3;
        for (int x = 0; x < out.width; ++x) {
          const double u = aligned.left + x - cx, v = aligned.top + static_cast<double>(y) - cy;
          const double fx = c * u - s * v + cx + motion.dx, fy = s * u + c * v + cy + motion.dy;
          const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
          double wx[4], wy[4];
          for (int k = 0; k < 4; ++k) {
            wx[k] = Cubic(fx - (x0 - 1 + k));
            wy[k] = Cubic(fy - (y0 - 1 + k));
          }
          for (int channel = 0; channel < 3; ++channel) {
            double sum = 0.0;
            for (int j = 0; j < 4; ++j) {
              const int sy = std::min(std::max(y0 - 1 + j, 0), height - 1);
              double row = 0.0;
              for (int k = 0; k < 4; ++k) {
                const int sx = std::min(std::max(x0 - 1 + k, 0), width - 1);
                row += wx[k] * source[(static_cast<std::size_t>(sy) * width + sx) * 3 + channel];
              }
              sum += wy[j] * row;
            }
            target[x * 3 + channel] =
                static_cast<std::uint8_t>(std::lround(std::min(std::max(sum, 0.0), 255.0)));
          }
        }
      }
    });
  }
  return aligned;
}

}  // namespace imaging
}  // namespace quorvel_hdr
