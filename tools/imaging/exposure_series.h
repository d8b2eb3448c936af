// A bracketed series as the host's algorithms take it: calibration,
// alignment and the repair of unweighted pixels all work on one.
#ifndef QUORVEL_TOOLS_IMAGING_EXPOSURE_SERIES_H
#define QUORVEL_TOOLS_IMAGING_EXPOSURE_SERIES_H

#include <vector>

#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace imaging {

// A bracketed series: frames of one size, each with its exposure time in
// seconds (positive and finite), in any order.
struct ExposureSeries {
  std::vector<RgbBytesView> frames;
  std::vector<double> seconds;
};

// Throws std::invalid_argument, with a message saying what is wrong, unless
// the series has at least `minimumFrames` frames, one time per frame, every
// time positive and finite, and every frame the size of the first, not
// empty, with pixels.
void CheckSeries(const ExposureSeries& series, int minimumFrames);

// The frames' indices by exposure time, shortest first (equal times keep
// their order).
std::vector<int> ShortestFirst(const std::vector<double>& seconds);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
