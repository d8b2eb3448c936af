// How close a merged radiance image comes to the scene's known radiance.
#ifndef QUORVEL_TOOLS_IMAGING_MERGE_ACCURACY_H
#define QUORVEL_TOOLS_IMAGING_MERGE_ACCURACY_H

#include <cstdint>
#include <vector>

#include "imaging/image_types.h"

namespace quorvel_hdr {

struct MergeAccuracy {
  // Relative error |scale x merged - truth| / truth over every channel of
  // the pixels that at least one exposure captured with all three codes
  // inside 1..254 (neither black nor clipped). A merge knows radiance only
  // up to the factor of its response (a calibrated one is fixed at one
  // code), so the merge is first scaled by the best common factor: the one
  // that makes the median of scale x merged / truth 1.
  double scale = 1.0;
  double medianRelativeError = 0.0;
  double p99RelativeError = 0.0;
  std::int64_t measuredPixels = 0;
  // Pixels with a channel that is 0 or 255 in every exposure: no image
  // weighs them, so the merge gives them its fallback value.
  std::int64_t fallbackPixels = 0;
  std::int64_t pixelCount = 0;
};

// truth, merged and the exposures have one size.
MergeAccuracy MeasureMergeAccuracy(const FloatImage& truth,
                                   const FloatImage& merged,
                                   const std::vector<RgbImage>& exposures);

// The part [left, left + width) x [top, top + height) of a picture (which
// must hold it).
FloatImage CropRadiance(const FloatImage& image, int left, int top, int width, int height);

}  // namespace quorvel_hdr

#endif
