// A zone plate and what a reduction of it keeps: the picture on which the
// tests and tools/bench/ measure aliasing. Its rings get finer away from the
// middle, so every spatial frequency up to the source's Nyquist limit is
// somewhere in it, each at a known place.
#ifndef QUORVEL_TOOLS_RESAMPLING_ZONE_PLATE_H
#define QUORVEL_TOOLS_RESAMPLING_ZONE_PLATE_H

#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace resampling {

// side x side grey pixels, 127.5 + 127.5 cos(pi r^2 / (side sqrt 2)) rounded
// to the nearest code, r the distance of the pixel's middle from the
// picture's: the rings' frequency is r / (side sqrt 2) cycles per pixel,
// 0 in the middle and the Nyquist limit, 1/2, in the corners.
RgbImage ZonePlate(int side);

struct ZonePlateFigures {
  // The aliasing energy: the root mean square, in codes, of the result
  // minus the ideally low-passed zone plate, over the result's pixels where
  // the rings are finer than the result's Nyquist limit. An ideal low-pass
  // leaves flat mid grey (127.5) there, so all that remains is aliasing:
  // rings folded back as coarse false ones. 0 is ideal; the full contrast
  // of the source folded back gives 90.
  double aliasingEnergy = 0.0;
  // The contrast kept where the rings are coarser than half the result's
  // Nyquist limit, as a share of the source's there (1 is ideal): a
  // reduction that blurs away what it may keep scores low here.
  double contrastKept = 0.0;
};

// result: a reduction of ZonePlate(sourceSide) to any square size.
ZonePlateFigures MeasureZonePlate(RgbBytesView result, int sourceSide);

}  // namespace resampling
}  // namespace quorvel_hdr

#endif
