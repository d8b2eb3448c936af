#include "unweighted_pixels.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "common/memory.h"
#include "merge/merge.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace imaging {
namespace {

using quorvel::kWeightScale;

enum class ChannelState { kWeighted, kSaturated, kDark, kUnsettled };

// What the merge derives from the series before its pass, by the merge's
// own set-up (merge/merge_setup.cpp, built into the tool), plus the frames
// of the shortest and the longest exposure.
struct SeriesFacts {
  std::vector<float> exposure;
  std::vector<int> lower, upper;  // neighbours in exposure, as the merge finds them
  int shortest = 0, longest = 0;
  float minExposure = 0.0f, maxExposure = 0.0f;
  int firstUsable = 0, lastUsable = kCodeCount - 1;
};

SeriesFacts FactsOf(const ExposureSeries& series, const CodeTable& weights) {
  SeriesFacts facts;
  const int count = static_cast<int>(series.frames.size());
  std::vector<float> inverse;
  for (int m = 0; m < count; ++m) {
    inverse.push_back(static_cast<float>(1.0 / series.seconds[static_cast<std::size_t>(m)]));
  }
  float* exposure = quorvel::ComputeExposures(inverse.data(), count);
  std::int32_t* lower = nullptr;
  std::int32_t* upper = nullptr;
  if (exposure == nullptr || !quorvel::FindExposureNeighbours(exposure, count, &lower, &upper)) {
    quorvel::Release(exposure);
    throw std::bad_alloc();
  }
  facts.exposure.assign(exposure, exposure + count);
  facts.lower.assign(lower, lower + count);
  facts.upper.assign(upper, upper + count);
  quorvel::Release(upper);
  quorvel::Release(lower);
  quorvel::Release(exposure);
  for (int m = 0; m < count; ++m) {
    if (facts.exposure[static_cast<std::size_t>(m)] < facts.exposure[static_cast<std::size_t>(facts.shortest)]) facts.shortest = m;
    if (facts.exposure[static_cast<std::size_t>(m)] > facts.exposure[static_cast<std::size_t>(facts.longest)]) facts.longest = m;
  }
  facts.minExposure = facts.exposure[static_cast<std::size_t>(facts.shortest)];
  facts.maxExposure = facts.exposure[static_cast<std::size_t>(facts.longest)];
  const quorvel::UsableCodeRange range = quorvel::FindUsableCodeRange(weights.data(), kCodeCount);
  facts.firstUsable = range.firstUsableCode;
  facts.lastUsable = range.lastUsableCode;
  return facts;
}

}  // namespace

UnweightedPixels RepairUnweightedPixels(const ExposureSeries& series, const CodeTable& weights,
                                        const ResponseCurves& response, float* radiance,
                                        UnweightedRepair repair, int threads) {
  CheckSeries(series, 1);
  if (radiance == nullptr) throw std::invalid_argument("no radiance to repair");
  const SeriesFacts facts = FactsOf(series, weights);
  const std::size_t frames = series.frames.size();
  const std::int64_t pixelCount = static_cast<std::int64_t>(
      PixelCount(series.frames[0].width, series.frames[0].height));
  float saturatedValue[3], darkValue[3];
  for (int c = 0; c < 3; ++c) {
    saturatedValue[c] = response[c][facts.lastUsable] / facts.minExposure;
    darkValue[c] = response[c][facts.firstUsable] / facts.maxExposure;
  }
  const std::int64_t blocks = BlockCount(pixelCount, kPixelsPerBlock);
  std::vector<UnweightedPixels> counts(static_cast<std::size_t>(blocks));
  ParallelFor(threads, pixelCount, kPixelsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    UnweightedPixels found;
    std::vector<const std::uint8_t*> codes(frames);
    for (std::int64_t p = begin; p < end; ++p) {
      for (std::size_t m = 0; m < frames; ++m) {
        codes[m] = series.frames[m].pixels + static_cast<std::size_t>(p) * 3;
      }
      float weightSum[3] = {0.0f, 0.0f, 0.0f};
      for (std::size_t m = 0; m < frames; ++m) {
        const std::uint8_t* own = codes[m];
        const std::uint8_t* darker = codes[static_cast<std::size_t>(facts.lower[m])];
        const std::uint8_t* brighter = codes[static_cast<std::size_t>(facts.upper[m])];
        bool inside = true;
        for (int c = 0; c < 3; ++c) inside = inside && darker[c] <= own[c] && own[c] <= brighter[c];
        if (!inside) continue;
        for (int c = 0; c < 3; ++c) weightSum[c] += weights[own[c]] * kWeightScale;
      }
      ChannelState state[3];
      bool any = false;
      for (int c = 0; c < 3; ++c) {
        const float sum = weightSum[c];
        if (sum != 0.0f && sum == sum) {
          state[c] = ChannelState::kWeighted;
          continue;
        }
        any = true;
        if (codes[static_cast<std::size_t>(facts.shortest)][c] > facts.lastUsable) {
          state[c] = ChannelState::kSaturated;
        } else if (codes[static_cast<std::size_t>(facts.longest)][c] < facts.firstUsable) {
          state[c] = ChannelState::kDark;
        } else {
          state[c] = ChannelState::kUnsettled;
        }
      }
      if (!any) continue;
      ++found.pixels;
      bool saturated = false, dark = false, unsettled = false;
      float brightest = 0.0f, darkest = 0.0f;
      bool haveWeighted = false;
      float* pixel = radiance + p * 3;
      for (int c = 0; c < 3; ++c) {
        saturated = saturated || state[c] == ChannelState::kSaturated;
        dark = dark || state[c] == ChannelState::kDark;
        unsettled = unsettled || state[c] == ChannelState::kUnsettled;
        if (state[c] == ChannelState::kWeighted) {
          brightest = haveWeighted ? std::max(brightest, pixel[c]) : pixel[c];
          darkest = haveWeighted ? std::min(darkest, pixel[c]) : pixel[c];
          haveWeighted = true;
        }
      }
      found.saturated += saturated;
      found.dark += dark;
      found.unsettled += unsettled;
      if (repair != UnweightedRepair::kRepair) continue;
      float high = haveWeighted ? brightest : 0.0f;
      float low = haveWeighted ? darkest : saturatedValue[0];
      bool firstDark = !haveWeighted;
      for (int c = 0; c < 3; ++c) {
        if (state[c] == ChannelState::kSaturated) high = std::max(high, saturatedValue[c]);
        if (state[c] == ChannelState::kDark) {
          low = firstDark ? darkValue[c] : std::min(low, darkValue[c]);
          firstDark = false;
        }
      }
      for (int c = 0; c < 3; ++c) {
        if (state[c] == ChannelState::kSaturated) pixel[c] = high;
        if (state[c] == ChannelState::kDark) pixel[c] = low;
        if (state[c] == ChannelState::kUnsettled) {
          float sum = 0.0f, weighted = 0.0f;
          for (std::size_t m = 0; m < frames; ++m) {
            const float w = weights[codes[m][c]] * kWeightScale;
            if (!(w > 0.0f)) continue;
            sum += w;
            weighted += w * response[c][codes[m][c]] / facts.exposure[m];
          }
          if (sum > 0.0f) pixel[c] = weighted / sum;
        }
      }
    }
    counts[static_cast<std::size_t>(begin / kPixelsPerBlock)] = found;
  });
  UnweightedPixels total;
  for (const UnweightedPixels& block : counts) {
    total.pixels += block.pixels;
    total.saturated += block.saturated;
    total.dark += block.dark;
    total.unsettled += block.unsettled;
  }
  return total;
}

}  // namespace imaging
}  // namespace quorvel_hdr
