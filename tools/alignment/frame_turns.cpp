#include "frame_turns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace imaging {
namespace {

// The level a turn is first searched at: the first no wider than this,
// where a degree moves the corners by a few pixels and a search over every
// angle a pixel apart is cheap.
constexpr int kFirstTurnWidth = 800;
// How much of the unturned frame's disagreement (1 - agreement beyond
// chance) a turn must leave at most to count: a true turn takes most of it
// away; between angles noise moves it by a hundredth of itself or so.
constexpr double kTurnedLeaves = 0.6;
// How far from the plain shift (in the first level's pixels) each angle's
// shift is searched.
constexpr int kFirstReach = 4;
// Agreement beyond chance from which an unturned frame is taken as it is.
constexpr double kPerfectMatch = 1.0;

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

// The frame's grey seen through `motion` (in this level's pixels) in the
// reference's geometry, nearest pixel; what falls outside the frame takes
// the frame's median, which lies inside its own exclusion band and so is
// never compared.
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
        const double fx = std::floor(c * u - s * v + cx + motion.dx + 0.5);
        const double fy = std::floor(s * u + c * v + cy + motion.dy + 0.5);
        const bool inside = fx >= 0 && fx < frame.width && fy >= 0 && fy < frame.height;
        out.pixels[static_cast<std::size_t>(y) * frame.width + x] =
            inside ? frame.pixels[static_cast<std::size_t>(fy) * frame.width +
                                  static_cast<std::size_t>(fx)]
                   : fill;
      }
    }
  });
  for (std::uint8_t g : out.pixels) ++out.histogram[g];
  return out;
}

FrameMotion Scaled(const FrameMotion& motion, double factor) {
  return {motion.angle, motion.dx * factor, motion.dy * factor};
}

struct Trial {
  FrameMotion motion;  // in the level's pixels
  double evidence = -1.0;
};

// The frame seen through `motion` against the reference at one level, its
// shift searched within `reach` of where the motion puts it; the motion
// with the best shift added, and its evidence.
// `reference` is one level of the reference's pyramid, on its own.
Trial Try(const std::vector<GreyPicture>& reference, const GreyPicture& frame,
          const FrameMotion& motion, int reach, const AlignmentOptions& options, int threads) {
  AlignmentOptions search = options;
  search.maxShift = reach;
  const std::vector<GreyPicture> b(1, Turned(frame, motion, threads));
  // Each candidate shift is one pass over the bitmaps; below a megapixel
  // one thread does it sooner than several started for it.
  const int counting = frame.pixels.size() < (std::size_t{1} << 20) ? 1 : threads;
  const PairShift found = AlignPyramids(reference, b, search, counting);
  Trial trial;
  trial.motion = Compose(motion, FrameMotion{0.0, static_cast<double>(found.shift.dx),
                                             static_cast<double>(found.shift.dy)});
  trial.evidence = found.evidence;
  return trial;
}

}  // namespace

TurnMeasure MeasureTurn(const std::vector<GreyPicture>& references,
                        const std::vector<GreyPicture>& frames, const PairShift& plainShift,
                        const AlignmentOptions& options, int threads) {
  TurnMeasure result;
  const FrameShift shift = plainShift.shift;
  result.motion = {0.0, static_cast<double>(shift.dx), static_cast<double>(shift.dy)};
  // A frame that matches all but perfectly unturned has no turn to find.
  if (!(options.maxTurnDegrees > 0.0) || plainShift.evidence >= kPerfectMatch ||
      references.empty() || frames.empty() ||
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
  // The first level: every angle within reach, a pixel at the corners
  // apart, nearest 0 first, each with its shift near the plain one's; then
  // half a step either way of the best.
  const double scale = std::ldexp(1.0, -first);
  const double step = 1.0 / halfDiagonal(first);
  const int steps = static_cast<int>(std::ceil(largest / step));
  const std::vector<GreyPicture> a(1, references[static_cast<std::size_t>(first)]);
  const GreyPicture& b = frames[static_cast<std::size_t>(first)];
  const FrameMotion plain = Scaled(result.motion, scale);
  // The plain shift is the best compromise for a turned picture as a
  // whole, within a pixel or two of the shift at the right angle.
  Trial best = Try(a, b, plain, kFirstReach, options, threads);
  const double unturned = best.evidence;
  for (int k = 1; k <= steps; ++k) {
    for (int sign : {1, -1}) {
      const FrameMotion turned{sign * k * step, plain.dx, plain.dy};
      const Trial trial = Try(a, b, turned, kFirstReach, options, threads);
      if (trial.evidence > best.evidence) best = trial;
    }
  }
  // Half a step either way of the best.
  if (best.motion.angle != 0.0) {
    const Trial around = best;
    for (double half : {-0.5 * step, 0.5 * step}) {
      FrameMotion turned = around.motion;
      turned.angle += half;
      const Trial trial = Try(a, b, turned, 1, options, threads);
      if (trial.evidence > best.evidence) best = trial;
    }
  }
  // A turn must match clearly better than none; else the frame keeps its
  // whole-pixel shift, exactly as the shift search found it.
  if (best.motion.angle == 0.0 || !(1.0 - best.evidence <= kTurnedLeaves * (1.0 - unturned))) {
    return result;
  }
  // Finer levels: the angle up to a pixel at the corners either way in
  // half-pixel steps (the level above's step is two of this one's), the
  // shift within a pixel of the level above's.
  FrameMotion motion = Scaled(best.motion, 1.0 / scale);
  double evidence = best.evidence;
  for (int level = first - 1; level >= 0; --level) {
    const double factor = std::ldexp(1.0, -level);
    const double delta = 0.5 / halfDiagonal(level);
    const std::vector<GreyPicture> reference(1, references[static_cast<std::size_t>(level)]);
    const GreyPicture& frame = frames[static_cast<std::size_t>(level)];
    Trial chosen;
    for (double turn : {0.0, -delta, delta, -2.0 * delta, 2.0 * delta}) {
      FrameMotion candidate = Scaled(motion, factor);
      candidate.angle += turn;
      const Trial trial = Try(reference, frame, candidate, 1, options, threads);
      if (trial.evidence > chosen.evidence) chosen = trial;
    }
    motion = Scaled(chosen.motion, 1.0 / factor);
    evidence = chosen.evidence;
  }
  result.turned = true;
  result.motion = motion;
  result.evidence = evidence;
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
