// Debevec and Malik's response calibration (SIGGRAPH 1997): per channel,
// the log response g and the log radiance of every sample pixel that best
// satisfy g(Z_ij) = ln E_i + ln t_j in weighted least squares, with a
// smoothness term on g'' that fills the codes few samples show.
#ifndef QUORVEL_TOOLS_CALIBRATION_RESPONSE_DEBEVEC_H
#define QUORVEL_TOOLS_CALIBRATION_RESPONSE_DEBEVEC_H

#include "calibrated_response.h"
#include "calibration_samples.h"

namespace quorvel_hdr {
namespace imaging {

struct DebevecOptions {
  // lambda of the paper: the smoothness rows are lambda * w(z)^taper *
  // g''(z), beside data rows w(Z_ij) * (g(Z_ij) - ln E_i - ln t_j) whose
  // weights peak at 1. Larger is smoother.
  //
  // Why 300 and a taper of 1.5 rather than the paper's 10 and 1: with the
  // usual bracket of equally spaced exposures (a ratio r between
  // neighbours), adding to g any function of ln E that repeats every ln r
  // changes no data row, so only the smoothness term decides that ripple.
  // With lambda 30 it stayed at about +-0.025 stops over the middle codes,
  // and the merged radiance came out 2 to 4 times as far from the truth as
  // with the camera's true curve. A stronger term in the middle removes
  // it; the steeper taper keeps the toe and the shoulder, where a real
  // curve bends hard and the merge weighs little, free to follow the data.
  double smoothness = 300.0;
  double smoothnessTaper = 1.5;
  CodeTable weights = DebevecHatWeights();  // w(z), non-negative
  SamplingOptions sampling;
  ResponseGauge gauge;
};

// The least-squares problem of the paper, solved exactly: the radiances,
// one unknown per sample, enter only their own rows, so they are eliminated
// in closed form and what remains is a 255 x 255 system for g (g at the
// anchor code is 0), solved by Eigen's LDLT. The cost is linear in the
// samples and independent of the picture size (beyond choosing them), and
// each channel is solved on a thread of its own. Every code takes part (the
// smoothness term reaches the codes no sample shows), so nothing is left to
// fill; the curve is finished as FinishLogCurves says. Throws
// std::invalid_argument for a bad series or options, std::runtime_error
// when the samples cannot determine the curve.
CalibratedResponse CalibrateDebevec(const ExposureSeries& series,
                                    const DebevecOptions& options, int threads);

}  // namespace imaging
}  // namespace quorvel_hdr

#endif
