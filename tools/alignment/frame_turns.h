// Small turns of a handheld frame, as a hand makes them between shots (up
// to a degree or so), found on top of Ward's shift with the same bitmaps:
// at a level about 400 pixels wide, the frame is seen turned about its
// centre by every angle within reach, a pixel at the corners apart, each
// with its best shift near the plain one, and the angle whose bitmaps
// agree best kept; then each finer level tries that angle and half a pixel
// at the corners either way. A frame no turn matches clearly better than
// none keeps its whole-pixel shift, so a tripod or a merely shaken series
// is exactly as the shift search found it.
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
// (0.998 agreement beyond chance) or no angle within
// options.maxTurnDegrees matches clearly better than none (leaves at most
// 0.6 of its disagreement, 1 - agreement beyond chance); else the turn and shift found, and their
// evidence at full size.
struct TurnMeasure {
  bool turned = false;
  FrameMotion motion;
  double evidence = 0.0;
};
TurnMeasure MeasureTurn(const std::vector<GreyPicture>& reference,
                        const std::vector<GreyPicture>& frame, const PairShift& plainShift,
                        const AlignmentOptions& options, int threads);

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
