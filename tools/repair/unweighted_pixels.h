// Pixels that no exposure weighs. Where every frame of a series clipped a
// channel (a light source even the shortest exposure burnt out) or left it
// black, the merge has nothing to average and gives its fallback, the
// response at the first usable code over the longest exposure: the darkest
// value of the series, channel by channel. A clipped sun comes out black
// and a lamp clipped in red and green but not in blue comes out blue. This
// finds those pixels, exactly as the merge decides them, and repairs them.
#ifndef QUORVEL_TOOLS_REPAIR_UNWEIGHTED_PIXELS_H
#define QUORVEL_TOOLS_REPAIR_UNWEIGHTED_PIXELS_H

#include <cstdint>

#include "imaging/camera_tables.h"
#include "imaging/exposure_series.h"
#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace imaging {

struct UnweightedPixels {
  std::int64_t pixels = 0;     // with at least one channel no frame weighed
  std::int64_t saturated = 0;  // of those, with a channel clipped in every frame
  std::int64_t dark = 0;       // with a channel below the usable codes in every frame
  std::int64_t unsettled = 0;  // with a channel that is neither (see below)
};

enum class UnweightedRepair { kCountOnly, kRepair };

// series: the frames and times exactly as the merge got them, in its
// order (which frames may weigh a pixel depends on frame 0); weights and
// response: its tables (256 entries each); radiance: its result, width x
// height x 3 floats, repaired in place when asked.
//
// A channel is unweighted when the merge's sum of its weights is 0 or NaN:
// the sum, in float and frame order, of weights[code] * 255/256 over the
// frames whose three codes lie between those of their neighbours in
// exposure, found as the merge finds them (from the exposures 1 / float(1 /
// seconds)). The usable codes are those from the first to the last code of
// positive (or NaN) weight, as for the merge. An unweighted channel c is
//   saturated  when its code in the shortest exposure lies above the usable
//              codes: its radiance is at least what that frame can record,
//              L_c = response[c][last usable] / shortest exposure;
//   dark       else when its code in the longest exposure lies below them:
//              its radiance is at most D_c = response[c][first usable] /
//              longest exposure;
//   unsettled  else (frames with usable codes that the neighbour test
//              refused, a moving subject say): the weighted mean of
//              response / exposure over the frames whose code has positive
//              weight, ignoring the neighbour test; left as it was when
//              there is none.
// The channels of a pixel are repaired together. Every saturated channel
// takes one value, the largest L_c among them and no less than any
// weighted channel of the pixel; every dark channel the smallest D_c among
// them and no more than any weighted channel. So a highlight clipped in
// all three channels stays neutral, one clipped in two keeps them equal
// and at least as bright as the third, and no repaired channel turns the
// pixel's hue around. Weighted channels are never changed.
//
// Counts always; changes radiance only with kRepair. Deterministic for every
// thread count. Throws std::invalid_argument for a bad series
// (CheckSeries(series, 1)) or a null radiance.
UnweightedPixels RepairUnweightedPixels(const ExposureSeries& series, const CodeTable& weights,
                                        const ResponseCurves& response, float* radiance,
                                        UnweightedRepair repair, int threads);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
