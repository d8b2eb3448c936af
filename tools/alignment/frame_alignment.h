// Alignment of handheld frames by Ward's median threshold bitmaps (Journal
// of Graphics Tools, 2003): each frame's grey picture is cut at a
// percentile into a bitmap that barely changes with exposure, and the
// frames are shifted until their bitmaps disagree least, coarse to fine
// over an image pyramid. Whole-pixel shifts; small turns, and the shift
// of a turned frame to a fraction of a pixel, in frame_turns.h.
#ifndef QUORVEL_TOOLS_ALIGNMENT_FRAME_ALIGNMENT_H
#define QUORVEL_TOOLS_ALIGNMENT_FRAME_ALIGNMENT_H

#include <vector>

#include "alignment/threshold_bitmaps.h"
#include "imaging/exposure_series.h"
#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace imaging {

// Where a frame's content lies against the reference: its pixel
// (x + dx, y + dy) shows what the reference shows at (x, y).
struct FrameShift {
  int dx = 0;
  int dy = 0;
  bool operator==(const FrameShift& other) const { return dx == other.dx && dy == other.dy; }
};

struct AlignmentOptions {
  // The largest shift searched between two frames, in each direction. The
  // pyramid has as many levels as that needs (7 for 64: each level adds
  // one pixel of reach at its own scale) and never one under 8 pixels.
  int maxShift = 64;
  // Grey levels either side of the threshold that count as neither side:
  // noise flips them from frame to frame (Ward's exclusion bitmap).
  int exclusion = 4;
  // What the bitmaps are cut from: green by default, which every camera
  // records with the most detail and whose one curve keeps the pixels' order
  // between exposures (threshold_bitmaps.h).
  AlignmentChannel channel = AlignmentChannel::kGreen;
  // The largest turn searched for, in degrees (0: shifts only). A hand
  // holding a camera turns it by a fraction of a degree between frames; at
  // 6000 pixels across, 0.5 degree moves the corners by 26 pixels.
  double maxTurnDegrees = 1.0;
};

// A frame's motion against the reference, shift and turn: its point
// R(angle) (p - c) + c + (dx, dy) shows what the reference shows at p, c
// the picture's centre ((width - 1) / 2, (height - 1) / 2) and R the
// rotation by angle (radians, counter-clockwise in x right, y down). An
// unturned frame has angle 0 and its whole-pixel shift.
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

struct FrameMotion {
  double angle = 0.0;
  double dx = 0.0, dy = 0.0;
};

// The shift of `frame` against `reference` (two pictures of one size).
// The bitmaps are cut from options.channel; the pyramid halves by 2x2
// means. At every level each picture is cut at the same
// percentile, the median unless either picture clips so much that the
// median would fall into its clipped codes: then the middle of the
// percentiles that lie within both pictures' unclipped codes (a long
// exposure in which most of the scene is white still has its shadows to
// compare). The search tries the shift from the level above, doubled, and
// its eight neighbours, keeping the one whose bitmaps differ in the fewest
// pixels that both pictures have (XOR, masked by both exclusion bitmaps,
// counted 64 pixels a word); ties keep the earlier candidate, the unmoved
// one first. Linear in the pixels; deterministic for every thread count.
// Throws std::invalid_argument for pictures of different sizes or empty
// ones, or a negative maxShift or exclusion.
FrameShift AlignFrame(const RgbBytesView& reference, const RgbBytesView& frame,
                      const AlignmentOptions& options, int threads);

struct SeriesAlignment {
  int reference = 0;               // the frame the others are aligned to
  std::vector<FrameShift> shifts;  // per frame; the reference's is (0, 0)
  // Per frame, how well its bitmap matched its neighbour's at the shift
  // found, at full size, beyond what chance gives: 1 - (share of the
  // compared pixels that disagree) / (the share two unrelated bitmaps with
  // the same shares above their thresholds would disagree in). 1 for the
  // reference; a frame that shows its neighbour's scene scores well above
  // 0.3 (0.6 to 0.95 on noisy series six stops apart), two unrelated
  // pictures near 0, a frame mirrored left to right under 0.2. 0 for a frame
  // nearly all black or all white (under a thousandth of its pixels on one
  // side of its threshold): it has nothing to match.
  std::vector<double> evidence;
  // Per frame, its motion: angle 0 and the shift for a frame found unturned,
  // else its turn and shift to fractions of a pixel (frame_turns.h).
  std::vector<FrameMotion> motions;
  // Per frame, the frame it was aligned to (its neighbour towards the
  // reference; the reference itself for the reference).
  std::vector<int> neighbour;
};

// The reference of a series: its middle exposure, frame (n - 1) / 2 in
// order of exposure time from the shortest (the shorter of the two middle
// ones for an even count).
int MiddleExposure(const std::vector<double>& seconds);

// Every frame against the middle exposure. Frames are aligned to their
// neighbour in exposure order on the way towards the reference and the
// shifts added up: neighbours share the most unclipped content (a frame
// six stops from the reference may share almost none with it). Checks the
// series with CheckSeries(series, 1).
SeriesAlignment AlignSeries(const ExposureSeries& series, const AlignmentOptions& options,
                            int threads);

// The frames shifted onto the reference and cut to the part every frame
// covers: a rectangle of the reference's pixels [left, left + width) x
// [top, top + height), and frame m's pixel (x, y) of the result is its own
// pixel (left + x + dx, top + y + dy). Nothing is resampled or invented at
// the borders: what some frame does not cover is cut off, so the result
// is smaller than the frames by the spread of the shifts in each
// direction.
struct AlignedFrames {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<RgbImage> frames;
};

// The rectangle's frames, `count` of them, allocated and not yet filled.
AlignedFrames MakeAlignedFrames(int left, int top, int width, int height, std::size_t count);

// Throws std::invalid_argument when the shifts are not one per frame,
// the frames differ in size, or the frames share no pixel.
AlignedFrames CropToOverlap(const std::vector<RgbBytesView>& frames,
                            const std::vector<FrameShift>& shifts, int threads);

// The pieces the turn measurement (frame_turns.h) builds on: the levels a
// search of maxShift needs, and the search itself over two pyramids with
// the evidence of its result.
int LevelsFor(int maxShift, int width, int height);
struct PairShift {
  FrameShift shift;
  double evidence = 0.0;
};
PairShift AlignPyramids(const std::vector<GreyPicture>& reference,
                        const std::vector<GreyPicture>& frame, const AlignmentOptions& options,
                        int threads);
// The percentile two pictures are cut at (see AlignFrame), and how far
// their bitmaps agree beyond what chance gives (Cohen's kappa): 1 - (share
// disagreeing) / (share two unrelated bitmaps with the same shares above
// their thresholds would disagree in); 1 for a perfect match, near 0 for
// two unrelated pictures, 0 when too few of the picturePixels lie on the
// less common side of either threshold.
double CommonPercentile(const GreyPicture& a, const GreyPicture& b, int exclusion);
double AgreementBeyondChance(const Compared& compared, std::size_t picturePixels);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
