// Small turns of a handheld frame, as a hand makes them between shots (up
// to a degree or so), found on top of Ward's shift with the same bitmaps:
// the picture is cut into tiles, each tile finds its own shift (every
// shift a turn could give it, then a fraction of a pixel from how the
// disagreement rises either side), and the turn and shift that explain the
// tiles' shifts best are fitted; at a level about 800 pixels wide first,
// then on the frame seen through the motion found, level by level to full
// size. Each tile is cut at its own percentile, so a part of the picture
// whose contour the whole picture's median misses still tells its shift.
// A frame whose turn moves its corners by less than a pixel keeps its
// whole-pixel shift, so a tripod or a merely shaken series is exactly as
// the shift search found it.
#ifndef QUORVEL_TOOLS_ALIGNMENT_FRAME_TURNS_H
#define QUORVEL_TOOLS_ALIGNMENT_FRAME_TURNS_H

#include <vector>

#include "alignment/frame_alignment.h"
#include "alignment/threshold_bitmaps.h"
#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace imaging {

// The motion of a frame against the reference (their grey pyramids, as
// GreyPyramid makes them) when the shift search found plainShift. turned
// is false, and the motion that shift, when it matched all but perfectly
// (1 beyond chance), when the turn found moves the corners by less than a
// pixel, or when it matches worse than none; else the turn and shift found,
// and their evidence at full size. refined is the turn and shift found
// whatever it is (the plain shift when nothing could be measured), with
// its evidence, when resampledAnyway (the frame's neighbour is turned, so
// the frame is resampled whatever its own step, and its fraction of a
// pixel counts); else the plain shift when no turn is found.
struct TurnMeasure {
  bool turned = false;
  FrameMotion motion;
  double evidence = 0.0;
  FrameMotion refined;
  double refinedEvidence = 0.0;
};
TurnMeasure MeasureTurn(const std::vector<GreyPicture>& reference,
                        const std::vector<GreyPicture>& frame, const PairShift& plainShift,
                        bool resampledAnyway, const AlignmentOptions& options, int threads);

// The motion of a frame against the reference, from its neighbour's
// against the reference and its own against the neighbour.
FrameMotion ComposeMotions(const FrameMotion& neighbour, const FrameMotion& step);

// As CropToOverlap, for motions: the rectangle of the reference's pixels
// that every frame covers, each frame's pixels there. Unturned frames with
// whole-pixel shifts are copied; turned ones resampled with the cubic
// convolution kernel (a = -0.5, as the resize uses it), codes rounded and
// clamped to 0..255. The rectangle keeps clear of every turned frame's
// borders by the turn's reach and the kernel's. Frames all unturned give
// exactly CropToOverlap's result. Throws std::invalid_argument as it does.
AlignedFrames ResampleToOverlap(const std::vector<RgbBytesView>& frames,
                                const std::vector<FrameMotion>& motions, int threads);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
