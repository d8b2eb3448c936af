#include "frame_alignment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/worker_threads.h"
#include "frame_turns.h"
#include "threshold_bitmaps.h"

namespace quorvel_hdr {
namespace imaging {
namespace {

// The coarsest level is searched over the whole reach left to it, so it
// need not be tiny: one of 12 x 8 pixels has too few edges to tell a shift
// from a flat region's boundary, and a wrong start there could not be
// mended below, where each level moves the shift by one pixel at most.
constexpr int kCoarsestSide = 64;

}  // namespace

int LevelsFor(int maxShift, int width, int height) {
  int levels = 1;
  while ((1 << levels) - 1 < maxShift && levels < 30 &&
         (std::min(width, height) >> levels) >= kCoarsestSide) {
    ++levels;
  }
  return levels;
}

namespace {

// Whether a disagreement of errorsA in comparedA pixels is a smaller share
// than errorsB in comparedB: shifts are judged by the share of the pixels
// they compare that disagree, since a larger shift compares fewer.
bool FewerDisagree(std::int64_t errorsA, std::int64_t comparedA, std::int64_t errorsB,
                   std::int64_t comparedB) {
  if (comparedA == 0) return false;
  if (comparedB == 0) return true;
  return static_cast<double>(errorsA) * static_cast<double>(comparedB) <
         static_cast<double>(errorsB) * static_cast<double>(comparedA);
}

}  // namespace

// The percentile both pictures are cut at (see AlignFrame).
double CommonPercentile(const GreyPicture& a, const GreyPicture& b, int exclusion) {
  const double black = std::max(ShareAtOrBelow(a, exclusion), ShareAtOrBelow(b, exclusion));
  const double white = std::max(1.0 - ShareAtOrBelow(a, 254 - exclusion),
                                1.0 - ShareAtOrBelow(b, 254 - exclusion));
  const double low = black, high = 1.0 - white;
  if (low > high || (low <= 0.5 && 0.5 <= high)) return 0.5;
  return 0.5 * (low + high);
}

// A picture with fewer than this many pixels (or a thousandth of it) on
// the less common side of either threshold has nothing to match.
namespace {
constexpr std::int64_t kLeastMinority = 64;
}  // namespace

double AgreementBeyondChance(const Compared& compared, std::size_t picturePixels) {
  const std::int64_t n = compared.pixels;
  const std::int64_t least =
      std::max<std::int64_t>(kLeastMinority, static_cast<std::int64_t>(picturePixels / 1000));
  if (std::min({compared.aboveInA, n - compared.aboveInA, compared.aboveInB,
                n - compared.aboveInB}) < least) {
    return 0.0;
  }
  const double pa = static_cast<double>(compared.aboveInA) / static_cast<double>(n);
  const double pb = static_cast<double>(compared.aboveInB) / static_cast<double>(n);
  const double chance = pa * (1.0 - pb) + pb * (1.0 - pa);
  return 1.0 - static_cast<double>(compared.disagreeing) / static_cast<double>(n) / chance;
}

PairShift AlignPyramids(const std::vector<GreyPicture>& reference,
                        const std::vector<GreyPicture>& frame, const AlignmentOptions& options,
                        int threads) {
  PairShift result;
  const int levels = static_cast<int>(std::min(reference.size(), frame.size()));
  FrameShift shift;
  for (int level = levels - 1; level >= 0; --level) {
    const GreyPicture& a = reference[static_cast<std::size_t>(level)];
    const GreyPicture& b = frame[static_cast<std::size_t>(level)];
    const double percentile = CommonPercentile(a, b, options.exclusion);
    const ThresholdBitmaps bitsA =
        MakeThresholdBitmaps(a, GreyAtPercentile(a, percentile), options.exclusion, threads);
    const ThresholdBitmaps bitsB =
        MakeThresholdBitmaps(b, GreyAtPercentile(b, percentile), options.exclusion, threads);
    const int reach = (options.maxShift + (1 << level) - 1) >> level;
    // The coarsest level tries every shift within reach, nearest first; each
    // finer one the doubled shift from above and its eight neighbours.
    std::vector<FrameShift> candidates;
    if (level == levels - 1) {
      for (int ring = 0; ring <= reach; ++ring) {
        for (int dy = -ring; dy <= ring; ++dy) {
          for (int dx = -ring; dx <= ring; ++dx) {
            if (std::max(std::abs(dx), std::abs(dy)) == ring) candidates.push_back({dx, dy});
          }
        }
      }
    } else {
      const FrameShift start{2 * shift.dx, 2 * shift.dy};
      static const int kOrder[9][2] = {{0, 0},  {-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                       {1, 0},  {-1, 1},  {0, 1},  {1, 1}};
      for (const auto& step : kOrder) {
        const FrameShift candidate{start.dx + step[0], start.dy + step[1]};
        if (std::abs(candidate.dx) <= reach && std::abs(candidate.dy) <= reach) {
          candidates.push_back(candidate);
        }
      }
    }
    std::int64_t bestErrors = 0, bestCompared = 0;
    FrameShift chosen = candidates.front();
    for (const FrameShift& candidate : candidates) {
      const Compared compared = CountCompared(bitsA, bitsB, candidate.dx, candidate.dy, threads);
      if (&candidate == &candidates.front() ||
          FewerDisagree(compared.disagreeing, compared.pixels, bestErrors, bestCompared)) {
        bestErrors = compared.disagreeing;
        bestCompared = compared.pixels;
        chosen = candidate;
      }
    }
    shift = chosen;
    if (level == 0) {
      result.evidence = AgreementBeyondChance(
          CountCompared(bitsA, bitsB, shift.dx, shift.dy, threads), a.pixels.size());
    }
  }
  result.shift = shift;
  return result;
}

namespace {

void CheckOptions(const AlignmentOptions& options) {
  if (options.maxShift < 0 || options.exclusion < 0 || !(options.maxTurnDegrees >= 0.0) ||
      options.maxTurnDegrees > 45.0) {
    throw std::invalid_argument(
        "the largest shift and the exclusion must not be negative, the largest turn 0 to 45 "
        "degrees");
  }
}

}  // namespace

FrameShift AlignFrame(const RgbBytesView& reference, const RgbBytesView& frame,
                      const AlignmentOptions& options, int threads) {
  CheckOptions(options);
  if (reference.pixels == nullptr || frame.pixels == nullptr || reference.width <= 0 ||
      reference.height <= 0 || frame.width != reference.width ||
      frame.height != reference.height) {
    throw std::invalid_argument("alignment needs two pictures of one size, neither empty");
  }
  const int levels = LevelsFor(options.maxShift, reference.width, reference.height);
  return AlignPyramids(GreyPyramid(reference, options.channel, levels, threads),
                       GreyPyramid(frame, options.channel, levels, threads),
                       options, threads)
      .shift;
}

int MiddleExposure(const std::vector<double>& seconds) {
  if (seconds.empty()) return 0;
  return ShortestFirst(seconds)[(seconds.size() - 1) / 2];
}

SeriesAlignment AlignSeries(const ExposureSeries& series, const AlignmentOptions& options,
                            int threads) {
  CheckSeries(series, 1);
  CheckOptions(options);
  const std::vector<int> order = ShortestFirst(series.seconds);
  const int count = static_cast<int>(order.size());
  const int middle = (count - 1) / 2;
  const int levels =
      LevelsFor(options.maxShift, series.frames[0].width, series.frames[0].height);
  std::vector<std::vector<GreyPicture>> pyramids(static_cast<std::size_t>(count));
  for (int m = 0; m < count; ++m) {
    pyramids[static_cast<std::size_t>(m)] =
        GreyPyramid(series.frames[static_cast<std::size_t>(m)], options.channel, levels, threads);
  }
  SeriesAlignment alignment;
  alignment.reference = order[static_cast<std::size_t>(middle)];
  alignment.shifts.assign(static_cast<std::size_t>(count), FrameShift{});
  alignment.evidence.assign(static_cast<std::size_t>(count), 1.0);
  alignment.neighbour.assign(static_cast<std::size_t>(count), alignment.reference);
  alignment.motions.assign(static_cast<std::size_t>(count), FrameMotion{});
  const auto follow = [&](int towards, int from) {
    const int near = order[static_cast<std::size_t>(towards)];
    const int far = order[static_cast<std::size_t>(from)];
    const PairShift step = AlignPyramids(pyramids[static_cast<std::size_t>(near)],
                                         pyramids[static_cast<std::size_t>(far)], options, threads);
    // A frame whose neighbour is turned is resampled whatever its own
    // step: its step's fraction of a pixel counts then.
    const FrameMotion& nearMotion = alignment.motions[static_cast<std::size_t>(near)];
    const TurnMeasure turn =
        MeasureTurn(pyramids[static_cast<std::size_t>(near)],
                    pyramids[static_cast<std::size_t>(far)], step, nearMotion.angle != 0.0,
                    options, threads);
    const bool resampled = turn.turned || nearMotion.angle != 0.0;
    const FrameMotion motion =
        ComposeMotions(nearMotion, resampled ? turn.refined : turn.motion);
    alignment.motions[static_cast<std::size_t>(far)] = motion;
    alignment.shifts[static_cast<std::size_t>(far)] = {static_cast<int>(std::lround(motion.dx)),
                                                       static_cast<int>(std::lround(motion.dy))};
    alignment.evidence[static_cast<std::size_t>(far)] =
        resampled ? turn.refinedEvidence : step.evidence;
    alignment.neighbour[static_cast<std::size_t>(far)] = near;
  };
  for (int k = middle + 1; k < count; ++k) follow(k - 1, k);
  for (int k = middle - 1; k >= 0; --k) follow(k + 1, k);
  return alignment;
}

AlignedFrames MakeAlignedFrames(int left, int top, int width, int height, std::size_t count) {
  AlignedFrames aligned;
  aligned.left = left;
  aligned.top = top;
  aligned.width = width;
  aligned.height = height;
  aligned.frames.resize(count);
  for (RgbImage& frame : aligned.frames) {
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(PixelCount(width, height) * 3);
  }
  return aligned;
}

AlignedFrames CropToOverlap(const std::vector<RgbBytesView>& frames,
                            const std::vector<FrameShift>& shifts, int threads) {
  if (frames.empty() || shifts.size() != frames.size()) {
    throw std::invalid_argument(std::to_string(shifts.size()) + " shifts for " +
                                std::to_string(frames.size()) + " frames; give one per frame");
  }
  const int width = frames[0].width, height = frames[0].height;
  std::int64_t left = 0, top = 0, right = width, bottom = height;
  for (std::size_t m = 0; m < frames.size(); ++m) {
    if (frames[m].pixels == nullptr || frames[m].width != width || frames[m].height != height) {
      throw std::invalid_argument("frame " + std::to_string(m) +
                                  " is empty or not the size of frame 0");
    }
    left = std::max<std::int64_t>(left, -static_cast<std::int64_t>(shifts[m].dx));
    top = std::max<std::int64_t>(top, -static_cast<std::int64_t>(shifts[m].dy));
    right = std::min<std::int64_t>(right, static_cast<std::int64_t>(width) - shifts[m].dx);
    bottom = std::min<std::int64_t>(bottom, static_cast<std::int64_t>(height) - shifts[m].dy);
  }
  if (left >= right || top >= bottom) {
    throw std::invalid_argument("the shifted frames share no pixel");
  }
  AlignedFrames aligned =
      MakeAlignedFrames(static_cast<int>(left), static_cast<int>(top),
                        static_cast<int>(right - left), static_cast<int>(bottom - top), frames.size());
  for (std::size_t m = 0; m < frames.size(); ++m) {
    RgbImage& out = aligned.frames[m];
    const std::size_t rowBytes = static_cast<std::size_t>(out.width) * 3;
    ParallelFor(threads, out.height, 64, [&](std::int64_t begin, std::int64_t end) {
      for (std::int64_t y = begin; y < end; ++y) {
        const std::int64_t sourceY = aligned.top + y + shifts[m].dy;
        const std::int64_t sourceX = aligned.left + shifts[m].dx;
        std::copy_n(frames[m].pixels + (sourceY * width + sourceX) * 3, rowBytes,
                    out.pixels.data() + static_cast<std::size_t>(y) * rowBytes);
      }
    });
  }
  return aligned;
}

}  // namespace imaging
}  // namespace quorvel_hdr
