#include "imaging/exposure_series.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace quorvel_hdr {
namespace imaging {

void CheckSeries(const ExposureSeries& series, int minimumFrames) {
  const std::size_t count = series.frames.size();
  if (count < static_cast<std::size_t>(minimumFrames)) {
    throw std::invalid_argument("a series of " + std::to_string(count) +
                                " frames; this needs at least " +
                                std::to_string(minimumFrames));
  }
  if (series.seconds.size() != count) {
    throw std::invalid_argument(std::to_string(series.seconds.size()) +
                                " exposure times for " + std::to_string(count) +
                                " frames; give one per frame");
  }
  const RgbBytesView& first = series.frames[0];
  for (std::size_t m = 0; m < count; ++m) {
    const double t = series.seconds[m];
    if (!(t > 0.0) || !std::isfinite(t)) {
      throw std::invalid_argument("frame " + std::to_string(m) +
                                  ": the exposure time must be positive and finite");
    }
    const RgbBytesView& frame = series.frames[m];
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) {
      throw std::invalid_argument("frame " + std::to_string(m) + " is empty");
    }
    if (frame.width != first.width || frame.height != first.height) {
      throw std::invalid_argument(
          "frame " + std::to_string(m) + " is " + std::to_string(frame.width) + "x" +
          std::to_string(frame.height) + " but frame 0 is " + std::to_string(first.width) +
          "x" + std::to_string(first.height) + "; every frame must have the same size");
    }
  }
}

std::vector<int> ShortestFirst(const std::vector<double>& seconds) {
  std::vector<int> order(seconds.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&seconds](int a, int b) { return seconds[a] < seconds[b]; });
  return order;
}

}  // namespace imaging
}  // namespace quorvel_hdr
