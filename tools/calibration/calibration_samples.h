// The pixels a response calibration learns from. Both solvers see the
// camera only through a few thousand pixels per channel, so which ones
// matters more than how many: a pixel on an edge, or one that moved between
// frames, says nothing reliable about the curve, and pixels that crowd one
// brightness leave the rest of the curve to the smoothness term.
#ifndef QUORVEL_TOOLS_CALIBRATION_CALIBRATION_SAMPLES_H
#define QUORVEL_TOOLS_CALIBRATION_CALIBRATION_SAMPLES_H

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/exposure_series.h"
#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace imaging {

struct SamplingOptions {
  // Pixels chosen per channel, at most.
  int samplesPerChannel = 4000;
  // Candidates lie on a regular grid of about this many pixels.
  int candidatePixels = 1 << 18;
  // A candidate is flat when, in every frame where its code is neither 0
  // nor 255, the codes of its 3x3 neighbourhood span at most this many.
  // When fewer than a quarter of samplesPerChannel candidates of a channel
  // pass, the tolerance is doubled (up to 64) and the channel tried again.
  int flatnessTolerance = 6;
};

// Per channel, the chosen pixels as indices y * width + x, in scan order.
struct CalibrationSamples {
  std::array<std::vector<std::int64_t>, 3> pixels;
  std::array<int, 3> flatnessTolerance{};  // the tolerance each channel needed
};

// Chooses, per channel, pixels that
//   - are flat (see flatnessTolerance) in every frame that does not clip them;
//   - have codes that rise with exposure time, allowing 2 codes of noise
//     between consecutive frames (a falling code means motion or a defect);
//   - are neither 0 nor 255 in at least two frames (a pixel seen in one
//     frame only constrains nothing but its own radiance);
// and spreads them over the brightness range: candidates are binned by the
// sum of their codes over the frames (which rises with radiance whatever
// the curve), every bin gets the same quota, and the quota unused by sparse
// bins goes to the others. Within a bin the chosen pixels are spread evenly
// over the candidates in scan order. Deterministic: the same series and
// options give the same samples for every thread count. Checks the series
// with CheckSeries(series, 2).
CalibrationSamples ChooseCalibrationSamples(const ExposureSeries& series,
                                            const SamplingOptions& options,
                                            int threads);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
