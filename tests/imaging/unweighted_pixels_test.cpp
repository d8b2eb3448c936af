// The pixels no exposure weighs: found exactly where the merge's own
// per-pixel form takes its fallback, and repaired so that a clipped sun is
// bright and neutral and a half-clipped lamp keeps its warmth.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/memory.h"
#include "merge/merge.h"
#include "repair/unweighted_pixels.h"
#include "synthetic_series.h"

namespace quorvel_test {
namespace {

using namespace quorvel_hdr;
using namespace quorvel_hdr::imaging;

// The merge's plain per-pixel form on the frames in their order, and
// whether each pixel's channel took the fallback.
struct LibraryMerge {
  std::vector<float> radiance;
  std::int64_t fallbackPixels = 0;
  float fallback[3] = {0.0f, 0.0f, 0.0f};
};

LibraryMerge MergeAsTheLibraryDoes(const std::vector<RgbImage>& frames,
                                   const std::vector<double>& seconds, const CodeTable& weights,
                                   const ResponseCurves& response) {
  const int count = static_cast<int>(frames.size());
  std::vector<float> inverse;
  std::vector<const std::uint8_t*> images;
  for (int m = 0; m < count; ++m) {
    inverse.push_back(static_cast<float>(1.0 / seconds[m]));
    images.push_back(frames[m].pixels.data());
  }
  const float* curves[3] = {response[0].data(), response[1].data(), response[2].data()};
  quorvel::MergeInputs inputs{};
  inputs.weights = weights.data();
  inputs.responseCurves = curves;
  inputs.images = images.data();
  inputs.imageCount = count;
  inputs.codeRange = quorvel::FindUsableCodeRange(weights.data(), kCodeCount);
  float* exposure = quorvel::ComputeExposures(inverse.data(), count);
  std::int32_t *lower = nullptr, *upper = nullptr;
  quorvel::FindExposureNeighbours(exposure, count, &lower, &upper);
  inputs.exposure = exposure;
  inputs.lowerNeighbour = lower;
  inputs.upperNeighbour = upper;
  float minExposure = 1e6f, maxExposure = -1e6f;
  for (int m = 0; m < count; ++m) {
    minExposure = std::min(minExposure, exposure[m]);
    maxExposure = std::max(maxExposure, exposure[m]);
  }
  LibraryMerge merged;
  for (int c = 0; c < 3; ++c) {
    merged.fallback[c] = quorvel::FallbackValue(inputs, c, minExposure, maxExposure);
  }
  const std::int64_t pixels = static_cast<std::int64_t>(frames[0].width) * frames[0].height;
  merged.radiance.resize(static_cast<std::size_t>(pixels) * 3);
  std::vector<std::uint8_t> scratch(3 * count);
  for (std::int64_t p = 0; p < pixels; ++p) {
    float* record = &merged.radiance[static_cast<std::size_t>(p) * 3];
    quorvel::MergePixel(inputs, p, scratch.data(), record);
    bool fell = false;
    for (int c = 0; c < 3; ++c) fell = fell || record[c] == merged.fallback[c];
    merged.fallbackPixels += fell;
  }
  quorvel::Release(lower);
  quorvel::Release(upper);
  quorvel::Release(exposure);
  return merged;
}

// The tool's default tables: the sRGB curve, and a hat over its linear
// values, 0 at codes 0 and 255.
void SrgbTables(CodeTable& weights, ResponseCurves& response) {
  for (int z = 0; z < kCodeCount; ++z) {
    const double linear = TrueExposure(SrgbCamera(), z);
    const double hat = std::min(linear, 1.0 - linear) / 0.5;
    weights[z] = static_cast<float>(hat * hat);
    for (int c = 0; c < 3; ++c) response[c][z] = static_cast<float>(linear);
  }
}

TEST(UnweightedPixelsTest, FindsTheMergesFallbackPixelsExactly) {
  // Random codes, with some frames pressed to 0 or 255, random weights
  // with holes, in orders where the neighbour test refuses many frames.
  std::mt19937 generator(5);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const int count = 1 + round % 4;
    std::vector<double> seconds;
    std::vector<RgbImage> frames;
    std::uniform_int_distribution<int> code(0, 255), pick(0, 9);
    for (int m = 0; m < count; ++m) {
      seconds.push_back(std::ldexp(1.0, (m * 3 + round) % 7 - 3));
      RgbImage frame{64, 48, quorvel_hdr::PixelVector<std::uint8_t>(64 * 48 * 3)};
      // Never code 1, the first usable one: a pixel weighed only by the
      // longest frame at that code would merge to the fallback's very value.
      for (std::uint8_t& value : frame.pixels) {
        const int kind = pick(generator);
        value = static_cast<std::uint8_t>(kind == 0 ? 0 : kind == 1 ? 255 : std::max(2, code(generator)));
      }
      frames.push_back(frame);
    }
    CodeTable weights;
    ResponseCurves response;
    SrgbTables(weights, response);
    for (int z = 0; z < kCodeCount; z += 7 + round) weights[z] = 0.0f;
    const LibraryMerge merged = MergeAsTheLibraryDoes(frames, seconds, weights, response);
    std::vector<float> radiance = merged.radiance;
    const UnweightedPixels found = RepairUnweightedPixels(
        SeriesOf(frames, seconds), weights, response, radiance.data(), UnweightedRepair::kCountOnly, 3);
    EXPECT_EQ(found.pixels, merged.fallbackPixels);
    EXPECT_GT(found.pixels, 0);
    EXPECT_EQ(radiance, merged.radiance) << "counting only changes nothing";
    // Repairing changes only those pixels, the same for every thread count.
    std::vector<float> repaired = merged.radiance, again = merged.radiance;
    RepairUnweightedPixels(SeriesOf(frames, seconds), weights, response, repaired.data(),
                           UnweightedRepair::kRepair, 1);
    RepairUnweightedPixels(SeriesOf(frames, seconds), weights, response, again.data(),
                           UnweightedRepair::kRepair, 5);
    EXPECT_EQ(repaired, again);
    std::int64_t changed = 0;
    for (std::size_t p = 0; p < repaired.size() / 3; ++p) {
      bool differs = false;
      for (int c = 0; c < 3; ++c) differs = differs || repaired[p * 3 + c] != merged.radiance[p * 3 + c];
      changed += differs;
    }
    EXPECT_LE(changed, found.pixels);
  }
}

// The scene through the sRGB camera without noise, one frame per time.
std::vector<RgbImage> NoiselessFrames(const FloatImage& scene, const std::vector<double>& seconds) {
  std::vector<RgbImage> frames;
  for (double t : seconds) {
    frames.push_back(
        Photograph(scene, Shot{t, 0, 0}, scene.width, scene.height, SrgbCamera(), 0.0, 1));
  }
  return frames;
}

TEST(UnweightedPixelsTest, ClippedSunStaysBrightAndNeutralAndTheLampWarm) {
  // Sky, a sun clipped in every frame, a lamp clipped in red and green
  // even at 1/32 s but not in blue, and a black doorway: 2 s, 1/4 s, 1/32 s,
  // longest first as the tool gives them to the merge.
  const int width = 60, height = 40;
  FloatImage scene{width, height, quorvel_hdr::PixelVector<float>(width * height * 3)};
  const auto paint = [&](int x0, int y0, int x1, int y1, float r, float g, float b) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        float* pixel = &scene.pixels[(y * width + x) * 3];
        pixel[0] = r;
        pixel[1] = g;
        pixel[2] = b;
      }
    }
  };
  paint(0, 0, width, height, 0.4f, 0.5f, 0.7f);     // sky
  paint(10, 10, 20, 20, 900.0f, 820.0f, 640.0f);    // sun
  paint(30, 10, 36, 16, 60.0f, 45.0f, 25.0f);       // lamp
  paint(40, 25, 50, 35, 1e-7f, 1e-7f, 1e-7f);       // doorway
  const std::vector<double> seconds = {2.0, 0.25, 1.0 / 32};
  const std::vector<RgbImage> frames = NoiselessFrames(scene, seconds);
  CodeTable weights;
  ResponseCurves response;
  SrgbTables(weights, response);
  const LibraryMerge merged = MergeAsTheLibraryDoes(frames, seconds, weights, response);
  std::vector<float> radiance = merged.radiance;
  const UnweightedPixels found = RepairUnweightedPixels(
      SeriesOf(frames, seconds), weights, response, radiance.data(), UnweightedRepair::kRepair, 2);
  EXPECT_EQ(found.pixels, 100 + 36 + 100);
  EXPECT_EQ(found.saturated, 100 + 36);
  EXPECT_EQ(found.dark, 100);
  EXPECT_EQ(found.unsettled, 0);
  EXPECT_EQ(found.pixels, merged.fallbackPixels);
  const auto at = [&](const std::vector<float>& r, int x, int y) { return &r[(y * width + x) * 3]; };
  // Before: the library's fallback, the darkest value, for the sun; the
  // lamp blue.
  EXPECT_LT(at(merged.radiance, 15, 15)[0], 0.01f);
  EXPECT_GT(at(merged.radiance, 33, 13)[2], 10.0f * at(merged.radiance, 33, 13)[0]);
  // After: the brightest value the 1/32 s frame can record, code 254 over
  // its exposure, in all three channels.
  const float brightest = response[0][254] / static_cast<float>(1.0 / 32);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(at(radiance, 15, 15)[c], brightest) << c;
  const float* lamp = at(radiance, 33, 13);
  EXPECT_EQ(lamp[0], brightest);
  EXPECT_EQ(lamp[1], brightest);
  EXPECT_EQ(lamp[2], at(merged.radiance, 33, 13)[2]) << "the weighted channel is kept";
  EXPECT_GT(lamp[0], lamp[2]);
  // The doorway keeps the darkest value, the sky is untouched.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(at(radiance, 45, 30)[c], response[c][1] / 2.0f);
    EXPECT_EQ(at(radiance, 2, 2)[c], at(merged.radiance, 2, 2)[c]);
  }
  EXPECT_THROW(RepairUnweightedPixels(SeriesOf(frames, seconds), weights, response, nullptr,
                                      UnweightedRepair::kRepair, 1),
               std::invalid_argument);
}

// A camera whose channels have curves of their own: a sun clipped in every
// frame still takes one value in all three channels, the brightest any of
// them can prove, so that it stays neutral instead of taking each channel's
// own top (which a single curve for all three cannot tell apart).
TEST(UnweightedPixelsTest, ClippedPixelSharesOneHighAcrossChannelsOfDifferentCurves) {
  const int width = 24, height = 16;
  FloatImage scene{width, height, quorvel_hdr::PixelVector<float>(width * height * 3)};
  for (int i = 0; i < width * height; ++i) {
    const bool sun = i % width >= 8 && i % width < 16 && i / width >= 4 && i / width < 12;
    for (int c = 0; c < 3; ++c) scene.pixels[i * 3 + c] = sun ? 900.0f : 0.3f + 0.1f * c;
  }
  const std::vector<double> seconds = {1.0, 1.0 / 8};
  const std::vector<RgbImage> frames = NoiselessFrames(scene, seconds);
  CodeTable weights;
  ResponseCurves response;
  SrgbTables(weights, response);
  for (int z = 0; z < kCodeCount; ++z) {
    response[1][z] *= 1.25f;
    response[2][z] *= 1.6f;
  }
  const LibraryMerge merged = MergeAsTheLibraryDoes(frames, seconds, weights, response);
  std::vector<float> radiance = merged.radiance;
  RepairUnweightedPixels(SeriesOf(frames, seconds), weights, response, radiance.data(),
                         UnweightedRepair::kRepair, 1);
  const float* sun = &radiance[(8 * width + 12) * 3];
  const float shared = response[2][254] / static_cast<float>(1.0 / 8);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(sun[c], shared) << c;
}

}  // namespace
}  // namespace quorvel_test
