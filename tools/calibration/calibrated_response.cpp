#include "calibrated_response.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/srgb_encoding.h"

namespace quorvel_hdr {
namespace imaging {

const char kNoCalibrationMessage[] =
    "this quorvel-hdr was built without Eigen 3, so it cannot calibrate a camera's "
    "response; give the response with --response FILE";

CodeTable DebevecHatWeights() {
  CodeTable weights{};
  for (int z = 0; z < kCodeCount; ++z) {
    weights[z] = static_cast<float>((z <= 127 ? z : 255 - z) / 127.0);
  }
  return weights;
}

CodeTable RobertsonWeights() {
  CodeTable weights{};
  for (int z = 1; z < kCodeCount - 1; ++z) {
    const double d = (z - 127.5) / 127.5;
    weights[z] = static_cast<float>(std::exp(-4.0 * d * d));
  }
  return weights;
}

void RequireCodeSpread(const ExposureSeries& series, const std::vector<std::int64_t>& pixels,
                       int c, const CodeTable& weights) {
  constexpr int kMinimumCodes = 16;
  std::array<bool, kCodeCount> shown{};
  int distinct = 0;
  for (std::int64_t pixel : pixels) {
    for (const RgbBytesView& frame : series.frames) {
      const int z = frame.pixels[static_cast<std::size_t>(pixel) * 3 + c];
      if (weights[z] > 0.0f && !shown[z]) {
        shown[z] = true;
        ++distinct;
      }
    }
  }
  if (distinct < kMinimumCodes) {
    throw std::runtime_error("channel " + std::to_string(c) + ": the series shows " +
                             std::to_string(distinct) + " usable codes in flat places, too "
                             "few to calibrate from (at least " +
                             std::to_string(kMinimumCodes) + ")");
  }
}

ResponseGauge ResolvedGauge(const ResponseGauge& gauge) {
  ResponseGauge resolved = gauge;
  if (resolved.anchorCode < 1 || resolved.anchorCode > kCodeCount - 2) {
    throw std::invalid_argument("the anchor code must lie in 1..254, not " +
                                std::to_string(resolved.anchorCode));
  }
  if (resolved.anchorValue < 0.0) {
    resolved.anchorValue = SrgbDecode(resolved.anchorCode / 255.0);
  }
  if (!(resolved.anchorValue > 0.0) || !std::isfinite(resolved.anchorValue)) {
    throw std::invalid_argument("the anchor value must be positive and finite");
  }
  return resolved;
}

ResponseCurves FinishLogCurves(std::array<LogCurve, 3> logCurves,
                               const std::array<LearntCodes, 3>& learnt,
                               const ResponseGauge& gauge) {
  const ResponseGauge resolved = ResolvedGauge(gauge);
  const int anchor = resolved.anchorCode;
  ResponseCurves curves{};
  for (int c = 0; c < 3; ++c) {
    LogCurve& g = logCurves[c];
    std::vector<int> known;
    for (int z = 0; z < kCodeCount; ++z) {
      if (learnt[c][z] && std::isfinite(g[z])) known.push_back(z);
    }
    if (known.empty()) {
      throw std::runtime_error("channel " + std::to_string(c) +
                               ": no code of the response could be learnt from the series");
    }
    // Between learnt codes, straight lines.
    for (std::size_t k = 0; k + 1 < known.size(); ++k) {
      const int a = known[k], b = known[k + 1];
      for (int z = a + 1; z < b; ++z) {
        g[z] = g[a] + (g[b] - g[a]) * (z - a) / (b - a);
      }
    }
    // Beyond them, the last slope (never a falling one).
    const auto slope = [&g](int a, int b) { return std::max(0.0, (g[b] - g[a]) / (b - a)); };
    const int low = known.front(), high = known.back();
    const double lowSlope = known.size() > 1 ? slope(known[0], known[1]) : 0.0;
    const double highSlope =
        known.size() > 1 ? slope(known[known.size() - 2], known.back()) : 0.0;
    for (int z = 0; z < low; ++z) g[z] = g[low] - lowSlope * (low - z);
    for (int z = high + 1; z < kCodeCount; ++z) g[z] = g[high] + highSlope * (z - high);
    // Never falling, outwards from the anchor.
    for (int z = anchor + 1; z < kCodeCount; ++z) g[z] = std::max(g[z], g[z - 1]);
    for (int z = anchor - 1; z >= 0; --z) g[z] = std::min(g[z], g[z + 1]);
    const double shift = std::log(resolved.anchorValue) - g[anchor];
    for (int z = 0; z < kCodeCount; ++z) {
      const double value = std::exp(g[z] + shift);
      curves[c][z] = static_cast<float>(std::min(std::max(value, double{FLT_MIN}),
                                                 double{FLT_MAX}));
    }
  }
  return curves;
}

}  // namespace imaging
}  // namespace quorvel_hdr
