// Robertson, Borman and Stevenson's response calibration (ICIP 1999 and
// J. Electronic Imaging 2003): per channel, alternately the radiance of
// every sample pixel given the response, and the response given the
// radiances, until the response stops changing.
#ifndef QUORVEL_TOOLS_CALIBRATION_RESPONSE_ROBERTSON_H
#define QUORVEL_TOOLS_CALIBRATION_RESPONSE_ROBERTSON_H

#include "calibrated_response.h"
#include "calibration_samples.h"

namespace quorvel_hdr {
namespace imaging {

struct RobertsonOptions {
  int maxIterations = 300;
  // Stop once no learnt code's log response moves by more than this in a
  // round.
  double tolerance = 1e-6;
  // Not in the paper: each round's curve is smoothed, as the log curve
  // closest to the round's means (each code weighed by its share of the
  // samples) with a penalty of smoothness * sum of squared second
  // differences. Without it, a series whose exposures are equally spaced
  // (most brackets) keeps a ripple with a period of one exposure step: the
  // data cannot see it, so the iteration keeps whatever its start had
  // (0.2 stops from a straight start on an sRGB camera). 0 turns it off.
  double smoothness = 30.0;
  CodeTable weights = RobertsonWeights();  // non-negative
  SamplingOptions sampling = MoreSamples();
  ResponseGauge gauge;

  // Every sample takes part in every round at little cost, and the
  // response at a code is a plain mean over the samples showing it, so
  // more of them help.
  static SamplingOptions MoreSamples() {
    SamplingOptions more;
    more.samplesPerChannel = 20000;
    return more;
  }
};

// Starts from a straight line through the anchor (response proportional to
// the code) and repeats, per channel:
//   E_i  = sum_j w(Z_ij) t_j I(Z_ij) / sum_j w(Z_ij) t_j^2     (each sample)
//   I(m) = mean of t_j E_i over the samples and frames with Z_ij = m
// rescaling I so the anchor code keeps its value. A code no sample shows
// keeps no value of its own and is filled by FinishLogCurves, which also
// finishes the rest. iterations[] counts the rounds each channel took.
// Deterministic for every thread count (one channel per thread, each in a
// fixed order). Throws as CalibrateDebevec does.
CalibratedResponse CalibrateRobertson(const ExposureSeries& series,
                                      const RobertsonOptions& options, int threads);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
