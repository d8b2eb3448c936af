#include "response_robertson.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace imaging {
namespace {

struct ChannelResult {
  LogCurve logCurve{};
  LearntCodes learnt{};
  int iterations = 0;
};

ChannelResult SolveChannel(const ExposureSeries& series, const std::vector<std::int64_t>& pixels,
                           int c, const RobertsonOptions& options, const ResponseGauge& gauge) {
  RequireCodeSpread(series, pixels, c, options.weights);
  const std::size_t frames = series.frames.size();
  const std::size_t count = pixels.size();
  // The samples' codes, frame after frame per sample.
  std::vector<std::uint8_t> codes(count * frames);
  std::array<std::int64_t, kCodeCount> shown{};
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = 0; j < frames; ++j) {
      const std::uint8_t z =
          series.frames[j].pixels[static_cast<std::size_t>(pixels[i]) * 3 + c];
      codes[i * frames + j] = z;
      ++shown[z];
    }
  }
  ChannelResult result;
  for (int z = 0; z < kCodeCount; ++z) result.learnt[z] = shown[z] > 0;

  const int anchor = gauge.anchorCode;
  std::array<double, kCodeCount> response{};
  for (int z = 0; z < kCodeCount; ++z) {
    response[z] = gauge.anchorValue * std::max(z, 1) / anchor;
  }
  // The smoothing of every round: the log curve h closest to the round's
  // means y, each code weighed by its share of the samples, with the
  // penalty smoothing * sum h''^2; (A + smoothing D'D) h = A y, factored
  // once since A depends on the samples alone.
  Eigen::VectorXd share = Eigen::VectorXd::Zero(kCodeCount);
  {
    std::int64_t most = 1;
    for (int z = 0; z < kCodeCount; ++z) {
      if (options.weights[z] > 0.0f) most = std::max(most, shown[z]);
    }
    for (int z = 0; z < kCodeCount; ++z) {
      if (options.weights[z] > 0.0f) share(z) = static_cast<double>(shown[z]) / most;
    }
  }
  Eigen::MatrixXd system = share.asDiagonal();
  for (int z = 1; z < kCodeCount - 1; ++z) {
    const double row[3] = {1.0, -2.0, 1.0};
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) system(z - 1 + a, z - 1 + b) += options.smoothness * row[a] * row[b];
    }
  }
  const Eigen::LDLT<Eigen::MatrixXd> smoothing(system);
  const bool smooth = options.smoothness > 0.0 && smoothing.info() == Eigen::Success;

  std::vector<double> radiance(count);
  for (int round = 0; round < std::max(1, options.maxIterations); ++round) {
    result.iterations = round + 1;
    for (std::size_t i = 0; i < count; ++i) {
      double numerator = 0.0, denominator = 0.0;
      for (std::size_t j = 0; j < frames; ++j) {
        const double w = options.weights[codes[i * frames + j]];
        const double t = series.seconds[j];
        numerator += w * t * response[codes[i * frames + j]];
        denominator += w * t * t;
      }
      radiance[i] = denominator > 0.0 ? numerator / denominator : -1.0;
    }
    std::array<double, kCodeCount> sums{};
    std::array<std::int64_t, kCodeCount> counts{};
    for (std::size_t i = 0; i < count; ++i) {
      if (radiance[i] < 0.0) continue;
      for (std::size_t j = 0; j < frames; ++j) {
        const int z = codes[i * frames + j];
        sums[z] += series.seconds[j] * radiance[i];
        ++counts[z];
      }
    }
    std::array<double, kCodeCount> next = response;
    for (int z = 0; z < kCodeCount; ++z) {
      if (counts[z] > 0 && sums[z] > 0.0) next[z] = sums[z] / counts[z];
    }
    if (smooth) {
      Eigen::VectorXd target(kCodeCount);
      for (int z = 0; z < kCodeCount; ++z) target(z) = share(z) * std::log(next[z]);
      const Eigen::VectorXd h = smoothing.solve(target);
      if (h.allFinite()) {
        for (int z = 0; z < kCodeCount; ++z) next[z] = std::exp(h(z));
      }
    }
    // Keep the anchor's value; an anchor no sample shows is read off the
    // line between its learnt neighbours, as FinishLogCurves will fill it.
    double anchorNow = next[anchor];
    if (counts[anchor] == 0) {
      int below = anchor - 1, above = anchor + 1;
      while (below >= 0 && counts[below] == 0) --below;
      while (above < kCodeCount && counts[above] == 0) ++above;
      if (below >= 0 && above < kCodeCount) {
        anchorNow = std::exp(std::log(next[below]) + (std::log(next[above]) - std::log(next[below])) *
                                                         (anchor - below) / (above - below));
      } else if (below >= 0) {
        anchorNow = next[below];
      } else if (above < kCodeCount) {
        anchorNow = next[above];
      }
    }
    const double scale = gauge.anchorValue / anchorNow;
    double change = 0.0;
    for (int z = 0; z < kCodeCount; ++z) {
      next[z] *= scale;
      if (counts[z] > 0) change = std::max(change, std::fabs(std::log(next[z] / response[z])));
    }
    response = next;
    if (change < options.tolerance) break;
  }
  for (int z = 0; z < kCodeCount; ++z) result.logCurve[z] = std::log(response[z]);
  // Clipped codes take every radiance above (below) what the frame can
  // record, so their mean is no value of the curve; with weight 0 they were
  // learnt from nothing.
  for (int z = 0; z < kCodeCount; ++z) {
    if (options.weights[z] == 0.0f) result.learnt[z] = false;
  }
  return result;
}

}  // namespace

CalibratedResponse CalibrateRobertson(const ExposureSeries& series,
                                      const RobertsonOptions& options, int threads) {
  CheckSeries(series, 2);
  for (float w : options.weights) {
    if (!(w >= 0.0f) || !std::isfinite(w)) {
      throw std::invalid_argument("calibration weights must be finite and non-negative");
    }
  }
  if (!(options.tolerance >= 0.0)) {
    throw std::invalid_argument("the tolerance must be zero or positive");
  }
  const ResponseGauge gauge = ResolvedGauge(options.gauge);
  const CalibrationSamples samples = ChooseCalibrationSamples(series, options.sampling, threads);
  std::array<ChannelResult, 3> channels;
  ParallelFor(threads, 3, 1, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t c = begin; c < end; ++c) {
      channels[c] = SolveChannel(series, samples.pixels[c], static_cast<int>(c), options, gauge);
    }
  });
  std::array<LogCurve, 3> logCurves{};
  std::array<LearntCodes, 3> learnt{};
  CalibratedResponse result;
  for (int c = 0; c < 3; ++c) {
    logCurves[c] = channels[c].logCurve;
    learnt[c] = channels[c].learnt;
    result.iterations[c] = channels[c].iterations;
    result.sampleCounts[c] = static_cast<int>(samples.pixels[c].size());
  }
  result.curves = FinishLogCurves(logCurves, learnt, gauge);
  return result;
}

}  // namespace imaging
}  // namespace quorvel_hdr
