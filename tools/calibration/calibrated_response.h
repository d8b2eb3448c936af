// What both response calibrations share: the result, its gauge, the weights
// the solvers start from, and the last steps that turn a solver's log curve
// into response tables the merge can use.
//
// A response table maps a code to the relative exposure (radiance x time)
// it records; the merge divides it by each frame's exposure time. A
// calibration recovers it only up to one factor per channel, so the result
// is fixed at one code: every channel gives `anchorValue` at `anchorCode`.
// By default that is the sRGB curve's value at code 128, so a series from
// an sRGB camera calibrates to about the curve the merge assumes by default,
// with radiance on the same scale.
#ifndef QUORVEL_TOOLS_CALIBRATION_CALIBRATED_RESPONSE_H
#define QUORVEL_TOOLS_CALIBRATION_CALIBRATED_RESPONSE_H

#include <array>
#include <cstdint>
#include <vector>

#include "calibration_samples.h"
#include "imaging/camera_tables.h"
#include "imaging/image_types.h"

namespace quorvel_hdr {
namespace imaging {

struct ResponseGauge {
  int anchorCode = 128;       // 1..254
  double anchorValue = -1.0;  // positive; the default (< 0) is SrgbDecode(128 / 255)
};

struct CalibratedResponse {
  ResponseCurves curves{};             // positive, finite, never falling with the code
  std::array<int, 3> sampleCounts{};   // pixels each channel learnt from
  std::array<int, 3> iterations{};     // Robertson's rounds per channel (0 for Debevec)
};

// Debevec and Malik's hat over the codes, (z <= 127 ? z : 255 - z) / 127:
// 0 at 0 and 255, 1 at 127 and 128.
CodeTable DebevecHatWeights();

// Robertson et al.'s bell, exp(-4 (z - 127.5)^2 / 127.5^2), with 0 at codes
// 0 and 255, which a clipped pixel takes whatever its radiance.
CodeTable RobertsonWeights();

// Per channel, the natural log of the response at every code, and whether
// the solver learnt that code (a code no sample showed has no value of its
// own). Unlearnt codes are filled: between learnt codes by straight lines in
// log, beyond them by continuing the slope of the last two learnt codes (a
// flat extension when one code alone was learnt). The curve is then made to
// never fall, outwards from the anchor (a running maximum above it and a
// running minimum below it, which leaves a rising curve untouched), shifted
// so the anchor code gives log(anchorValue), exponentiated and clamped to
// the finite positive floats. Throws std::invalid_argument for an anchor
// outside 1..254 or a non-positive value, std::runtime_error when a channel
// learnt no code at all.
using LogCurve = std::array<double, kCodeCount>;
using LearntCodes = std::array<bool, kCodeCount>;
ResponseCurves FinishLogCurves(std::array<LogCurve, 3> logCurves,
                               const std::array<LearntCodes, 3>& learnt,
                               const ResponseGauge& gauge);

// Throws std::runtime_error unless channel c's samples show at least 16
// codes of positive weight in some frame: fewer cannot pin down a curve of
// 256 codes (a flat picture, say, or a series of one scene patch).
void RequireCodeSpread(const ExposureSeries& series, const std::vector<std::int64_t>& pixels,
                       int c, const CodeTable& weights);

// The gauge with its default value filled in, checked as above.
ResponseGauge ResolvedGauge(const ResponseGauge& gauge);

// Whether this build has the solvers (CalibrateDebevec, CalibrateRobertson):
// they need Eigen 3, and a build without it has stand-ins that throw
// std::runtime_error saying what it lacks.
bool CalibrationAvailable();

// That message: the build lacks Eigen 3, and what to do instead.
extern const char kNoCalibrationMessage[];

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
