// The first stage of a frame's turn: each tile's own shift, and the turn
// and shift fitted to them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "alignment/turn_stages.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace imaging {
namespace {

// The picture is cut into kTiles x kTiles tiles, each of which finds its
// own shift; a turn shows as shifts that change across the picture.
constexpr int kTiles = 6;
// A tile whose bitmaps agree less than this beyond chance at its best
// shift (noise, or a part one frame shows clipped) tells nothing.
constexpr double kLeastTileAgreement = 0.3;
// A tile whose shift lies further than this (in the level's pixels) from
// the motion the others agree on is left out of the fit.
constexpr double kTileOutlier = 1.0;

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

}  // namespace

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

}  // namespace imaging
}  // namespace quorvel_hdr
