// The stages of finding a frame's small turn, which MeasureTurn
// (frame_turns.cpp) runs, and what they share: the tiles' shifts and the
// turn and shift fitted to them (turn_tiles.cpp), the refinement on the
// grey levels (turn_refinement.cpp), and the frame seen through a motion.
// Motions are in the pixels of the pyramid level worked on, about the
// level's centre.
#ifndef QUORVEL_TOOLS_ALIGNMENT_TURN_STAGES_H
#define QUORVEL_TOOLS_ALIGNMENT_TURN_STAGES_H

#include <cmath>

#include "alignment/frame_alignment.h"
#include "alignment/threshold_bitmaps.h"

namespace quorvel_hdr {
namespace imaging {

// How faintly a turn is pulled towards the one a frame came with, against
// the shifts' weight (times the half diagonal squared): enough to hold a
// turn nothing tells (the round sun alone), far too little to move one the
// picture tells.
constexpr double kTurnPull = 1e-3;

inline double Cubic(double x) {
  // Keys' cubic convolution kernel with a = -0.5.
  constexpr double a = -0.5;
  x = std::fabs(x);
  if (x <= 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
  if (x < 2.0) return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
  return 0.0;
}

// inner first, then outer: p -> outer(inner(p)), both about one centre.
inline FrameMotion Compose(const FrameMotion& outer, const FrameMotion& inner) {
  const double c = std::cos(outer.angle), s = std::sin(outer.angle);
  return {outer.angle + inner.angle, outer.dx + c * inner.dx - s * inner.dy,
          outer.dy + s * inner.dx + c * inner.dy};
}

// The frame's grey seen through `motion` (in this level's pixels) in the
// reference's geometry, bilinearly between its pixels so that a fraction
// of a pixel moves what the bitmaps see; what falls outside the frame
// takes the frame's median, which lies inside its own exclusion band and
// so is never compared.
GreyPicture Turned(const GreyPicture& frame, const FrameMotion& motion, int threads);

// The solution of the normal equations n x = r of `size` unknowns (at
// most kMostUnknowns), by elimination with partial pivoting; false when
// they are singular.
constexpr int kMostUnknowns = 5;
bool SolveNormalEquations(int size, const double n[][kMostUnknowns], const double r[],
                          double solution[]);

// The motion (in the level's pixels) refined by the tiles' shifts within
// `reach` of where it puts them; the motion as it was when no tile tells.
FrameMotion FitTileShifts(const GreyPicture& reference, const GreyPicture& frame,
                          const FrameMotion& motion, int reach, const AlignmentOptions& options,
                          int threads);

// The motion (in the level's pixels) refined to a fraction of a pixel on
// the grey levels themselves: the bitmaps tell where a contour lies to a
// pixel, the levels either side of an edge how far into the pixel. Each
// Gauss-Newton step finds the small turn and shift (and a gain and offset
// of the matched levels, what the matching leaves, so that it does not
// pass for a shift) that best explain the difference between the
// reference and the frame seen through the motion, by the mean of the two
// pictures' gradients, over the pixels neither shows near black or white.
FrameMotion GaussNewton(const GreyPicture& reference, const GreyPicture& frame,
                        FrameMotion motion, double sampledPixels, int steps, int threads);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
