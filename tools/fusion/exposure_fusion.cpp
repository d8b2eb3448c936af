#include "fusion/exposure_fusion.h"

#include <cstdint>
#include <utility>

#include "fusion/image_pyramids.h"
#include "support/worker_threads.h"

namespace quorvel_hdr {
namespace fusion {
namespace {

// One frame's pyramids: its Gaussian levels 1 .. top (level 0 is the frame's
// codes themselves) and its weights' levels 0 .. top.
struct FramePyramids {
  std::vector<FloatPlane> colours;  // colours[l - 1] is level l
  std::vector<FloatPlane> weights;
};

FramePyramids BuildPyramids(const RgbBytesView& frame, PixelVector<float> weights, int top,
                            int threads) {
  FramePyramids pyramids;
  FloatPlane base;
  base.width = frame.width;
  base.height = frame.height;
  base.channels = 1;
  base.samples = std::move(weights);
  pyramids.weights.push_back(std::move(base));
  for (int level = 1; level <= top; ++level) {
    pyramids.colours.push_back(level == 1 ? ReduceCodes(frame, threads)
                                          : ReducePlane(pyramids.colours.back(), threads));
    pyramids.weights.push_back(ReducePlane(pyramids.weights.back(), threads));
  }
  return pyramids;
}

}  // namespace

FloatImage FuseExposures(const std::vector<RgbBytesView>& frames,
                         const FusionExponents& exponents, int threads) {
  std::vector<PixelVector<float>> weights = FusionWeights(frames, exponents, threads);
  const int width = frames[0].width, height = frames[0].height;
  const int top = TopLevel(width, height);
  std::vector<FramePyramids> pyramids;
  for (std::size_t m = 0; m < frames.size(); ++m) {
    pyramids.push_back(BuildPyramids(frames[m], std::move(weights[m]), top, threads));
  }

  // The blend of each level, a row at a time for all frames, so that the
  // row being summed stays in cache.
  std::vector<FloatPlane> blend;
  for (int level = 0; level <= top; ++level) {
    const FloatPlane& shape = pyramids[0].weights[level];
    blend.push_back(MakeUnfilledPlane(shape.width, shape.height, 3));
  }
  for (int level = 0; level <= top; ++level) {
    FloatPlane& sum = blend[level];
    const std::size_t rowSamples = static_cast<std::size_t>(sum.width) * 3;
    ParallelFor(threads, sum.height, RowsPerBlock(sum.width),
                [&](std::int64_t begin, std::int64_t end) {
      std::vector<float> own(rowSamples), expanded(rowSamples), scratch;
      if (level < top) scratch.resize(static_cast<std::size_t>(blend[level + 1].width) * 3);
      for (std::int64_t y = begin; y < end; ++y) {
        const int row = static_cast<int>(y);
        float* out = sum.Row(row);
        for (std::size_t m = 0; m < frames.size(); ++m) {
          // The frame's own level: its codes at level 0.
          const float* colours;
          if (level == 0) {
            const std::uint8_t* codes =
                frames[m].pixels + static_cast<std::size_t>(row) * rowSamples;
            for (std::size_t i = 0; i < rowSamples; ++i) own[i] = codes[i] / 255.0f;
            colours = own.data();
          } else {
            colours = pyramids[m].colours[level - 1].Row(row);
          }
          // Its Laplacian level: less the level above, expanded (the top
          // level is kept whole).
          const float* detail = colours;
          if (level < top) {
            ExpandRow(pyramids[m].colours[level], sum.width, row, expanded.data(), scratch.data());
            for (std::size_t i = 0; i < rowSamples; ++i) expanded[i] = colours[i] - expanded[i];
            detail = expanded.data();
          }
          const float* weight = pyramids[m].weights[level].Row(row);
          for (int x = 0; x < sum.width; ++x) {
            for (int c = 0; c < 3; ++c) {
              const float term = weight[x] * detail[3 * x + c];
              out[3 * x + c] = m == 0 ? term : out[3 * x + c] + term;
            }
          }
        }
      }
    });
  }
  pyramids.clear();

  // Collapsed from the top: each level plus the one above, expanded.
  for (int level = top - 1; level >= 0; --level) {
    FloatPlane& sum = blend[level];
    const FloatPlane& above = blend[level + 1];
    const std::size_t rowSamples = static_cast<std::size_t>(sum.width) * 3;
    ParallelFor(threads, sum.height, RowsPerBlock(sum.width),
                [&](std::int64_t begin, std::int64_t end) {
      std::vector<float> expanded(rowSamples),
          scratch(static_cast<std::size_t>(above.width) * 3);
      for (std::int64_t y = begin; y < end; ++y) {
        ExpandRow(above, sum.width, static_cast<int>(y), expanded.data(), scratch.data());
        float* out = sum.Row(static_cast<int>(y));
        for (std::size_t i = 0; i < rowSamples; ++i) out[i] += expanded[i];
      }
    });
    blend.pop_back();
  }
  FloatImage fused;
  fused.width = width;
  fused.height = height;
  fused.pixels = std::move(blend[0].samples);
  return fused;
}

RgbImage FusedCodes(const FloatImage& fused, int threads) {
  RgbImage codes = MakeUnfilledRgbImage(fused.width, fused.height);
  const std::int64_t samples = static_cast<std::int64_t>(fused.pixels.size());
  ParallelFor(threads, samples, 3 * kPixelsPerBlock, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t i = begin; i < end; ++i) {
      const float value = fused.pixels[i];
      const float clipped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
      codes.pixels[i] = static_cast<std::uint8_t>(clipped * 255.0f + 0.5f);
    }
  });
  return codes;
}

}  // namespace fusion
}  // namespace quorvel_hdr
