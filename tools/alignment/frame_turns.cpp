#include "frame_turns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "alignment/turn_stages.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace imaging {
namespace {

// The level a turn is first measured at: the first no wider than this,
// where a degree moves the corners by a few pixels and a search over every
// shift a turn can give a tile is cheap.
constexpr int kFirstTurnWidth = 800;
// A turn moving the corners by less than this at full size is not told
// from noise: the frame keeps its whole-pixel shift.
constexpr double kLeastCornerMove = 1.0;
// The refinement on grey levels (GaussNewton) at each level: about this
// many pixels sampled per step, and at most this many steps.
constexpr double kSampledPixels = 1 << 19;
constexpr int kGaussNewtonSteps = 16;
// The glance that tells whether there is a turn at all (MeasureTurn).
constexpr double kGlancePixels = 1 << 16;
constexpr int kGlanceSteps = 4;

bool Whole(double v) { return v == std::floor(v) && std::fabs(v) < 1e9; }

FrameMotion Scaled(const FrameMotion& motion, double factor) {
  return {motion.angle, motion.dx * factor, motion.dy * factor};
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

}  // namespace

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
