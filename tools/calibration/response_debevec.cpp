#include "response_debevec.h"

#include <Eigen/Dense>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace imaging {
namespace {

void CheckWeights(const CodeTable& weights) {
  for (float w : weights) {
    if (!(w >= 0.0f) || !std::isfinite(w)) {
      throw std::invalid_argument("calibration weights must be finite and non-negative");
    }
  }
}

// One channel: the normal equations of the paper's system with the
// radiances eliminated (their Schur complement), gauge g(anchor) = 0.
LogCurve SolveChannel(const ExposureSeries& series, const std::vector<std::int64_t>& pixels,
                      int c, const DebevecOptions& options, int anchor) {
  RequireCodeSpread(series, pixels, c, options.weights);
  const std::size_t frames = series.frames.size();
  std::vector<double> logTimes(frames);
  for (std::size_t j = 0; j < frames; ++j) logTimes[j] = std::log(series.seconds[j]);

  Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(kCodeCount, kCodeCount);
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(kCodeCount);
  std::vector<int> codes(frames);
  std::vector<double> squares(frames);
  for (std::int64_t pixel : pixels) {
    // Rows w_j (g(z_j) - e - b_j) for this sample's unknown e = ln E.
    double total = 0.0, weightedTimes = 0.0;
    for (std::size_t j = 0; j < frames; ++j) {
      codes[j] = series.frames[j].pixels[static_cast<std::size_t>(pixel) * 3 + c];
      const double w = options.weights[codes[j]];
      squares[j] = w * w;
      total += squares[j];
      weightedTimes += squares[j] * logTimes[j];
    }
    if (total == 0.0) continue;
    // Before elimination: normal(z_j, z_j) += w_j^2, rhs(z_j) += w_j^2 b_j,
    // and the coupling with e. Eliminating e = (sum w_j^2 (g(z_j) - b_j)) /
    // total subtracts the outer product of the couplings over total.
    for (std::size_t j = 0; j < frames; ++j) {
      if (squares[j] == 0.0) continue;
      normal(codes[j], codes[j]) += squares[j];
      rhs(codes[j]) += squares[j] * logTimes[j];
      rhs(codes[j]) -= squares[j] * weightedTimes / total;
      for (std::size_t k = 0; k < frames; ++k) {
        normal(codes[j], codes[k]) -= squares[j] * squares[k] / total;
      }
    }
  }
  // Smoothness rows lambda w(z)^taper (g(z - 1) - 2 g(z) + g(z + 1)).
  const double lambda = options.smoothness;
  for (int z = 1; z < kCodeCount - 1; ++z) {
    const double s = lambda * std::pow(options.weights[z], options.smoothnessTaper);
    const double row[3] = {s, -2.0 * s, s};
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) normal(z - 1 + a, z - 1 + b) += row[a] * row[b];
    }
  }
  // The gauge: g(anchor) = 0 drops its row and column.
  Eigen::MatrixXd reduced(kCodeCount - 1, kCodeCount - 1);
  Eigen::VectorXd reducedRhs(kCodeCount - 1);
  const auto index = [anchor](int z) { return z < anchor ? z : z - 1; };
  for (int a = 0; a < kCodeCount; ++a) {
    if (a == anchor) continue;
    reducedRhs(index(a)) = rhs(a);
    for (int b = 0; b < kCodeCount; ++b) {
      if (b != anchor) reduced(index(a), index(b)) = normal(a, b);
    }
  }
  const Eigen::LDLT<Eigen::MatrixXd> factors(reduced);
  const Eigen::VectorXd solution = factors.solve(reducedRhs);
  if (factors.info() != Eigen::Success || !solution.allFinite() ||
      !factors.isPositive()) {
    throw std::runtime_error("channel " + std::to_string(c) +
                             ": the samples do not determine the response (too few "
                             "pixels, or frames that hardly differ)");
  }
  LogCurve g{};
  for (int z = 0; z < kCodeCount; ++z) g[z] = z == anchor ? 0.0 : solution(index(z));
  return g;
}

}  // namespace

bool CalibrationAvailable() { return true; }

CalibratedResponse CalibrateDebevec(const ExposureSeries& series,
                                    const DebevecOptions& options, int threads) {
  CheckSeries(series, 2);
  CheckWeights(options.weights);
  if (!(options.smoothness > 0.0) || !std::isfinite(options.smoothness)) {
    throw std::invalid_argument("the smoothness must be positive and finite");
  }
  if (!(options.smoothnessTaper >= 0.0) || !std::isfinite(options.smoothnessTaper)) {
    throw std::invalid_argument("the smoothness taper must be non-negative and finite");
  }
  const ResponseGauge gauge = ResolvedGauge(options.gauge);
  const CalibrationSamples samples = ChooseCalibrationSamples(series, options.sampling, threads);
  std::array<LogCurve, 3> logCurves{};
  std::array<LearntCodes, 3> learnt{};
  ParallelFor(threads, 3, 1, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t c = begin; c < end; ++c) {
      logCurves[c] = SolveChannel(series, samples.pixels[c], static_cast<int>(c), options,
                                  gauge.anchorCode);
      learnt[c].fill(true);
    }
  });
  CalibratedResponse result;
  result.curves = FinishLogCurves(logCurves, learnt, gauge);
  for (int c = 0; c < 3; ++c) {
    result.sampleCounts[c] = static_cast<int>(samples.pixels[c].size());
  }
  return result;
}

}  // namespace imaging
}  // namespace quorvel_hdr
