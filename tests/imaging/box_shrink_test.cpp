// The box shrink ahead of large reductions: the choice of factor, exact box
// means on tiny hand-computed pictures (edge boxes, 8-bit rounding, the
// order of a float box's sum), and the same bits for every thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "resampling/box_shrink.h"
#include "support/float_compare.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::FloatImage;
using quorvel_hdr::RgbImage;
using quorvel_hdr::resampling::BoxShrinkFloats;
using quorvel_hdr::resampling::BoxShrinkRgb8;
using quorvel_hdr::resampling::ShrinkFactor;
using quorvel_hdr::resampling::ShrunkSide;

TEST(BoxShrinkTest, FactorIsOneUpToTwiceAndTheWholeReductionBeyond) {
  struct Case {
    int source, target, factor, shrunk;
  };
  const Case cases[] = {
      {100, 100, 1, 100},   // the same size
      {100, 300, 1, 100},   // an enlargement
      {200, 100, 1, 200},   // exactly 2x: the cubic alone
      {201, 100, 2, 101},   // just over 2x
      {299, 100, 2, 150},   // just under 3x: the cubic's largest share, 1.5x
      {800, 100, 8, 100},   // 8x: the box does it all, the cubic copies
      {1000, 300, 3, 334},  // 3.33x: an edge box of one pixel
      {4000, 1000, 4, 1000},
      {7, 1, 7, 1},
      {13, 2, 6, 3},        // the edge box holds one pixel of thirteen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " -> " + std::to_string(c.target));
    EXPECT_EQ(ShrinkFactor(c.source, c.target), c.factor);
    EXPECT_EQ(ShrunkSide(c.source, c.factor), c.shrunk);
  }
}

TEST(BoxShrinkTest, TheCubicIsLeftAtMostOneAndAHalfTimesAndNeverAnEnlargement) {
  for (int source = 1; source <= 400; ++source) {
    for (int target = 1; target <= source; ++target) {
      SCOPED_TRACE(std::to_string(source) + " -> " + std::to_string(target));
      const int factor = ShrinkFactor(source, target);
      const int shrunk = ShrunkSide(source, factor);
      ASSERT_GE(shrunk, target);
      if (factor == 1) {
        ASSERT_LE(source, 2 * target);  // the cubic alone, up to 2x
      } else {
        ASSERT_LE(2 * shrunk, 3 * target);  // shrunk, at most 1.5x left
      }
    }
  }
}

RgbImage Bytes(int width, int height, const std::vector<int>& samples) {
  RgbImage image = quorvel_hdr::MakeRgbImage(width, height);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    image.pixels[i] = static_cast<std::uint8_t>(samples[i]);
  }
  return image;
}

std::vector<int> Samples(const RgbImage& image) {
  return std::vector<int>(image.pixels.begin(), image.pixels.end());
}

TEST(BoxShrinkTest, EightBitBoxMeansRoundToTheNearestCodeAHalfUp) {
  // 4x4 to 1x1: channel 0 holds 0..15 (mean 7.5, up to 8), channel 1 twice
  // that (mean 15 exactly), channel 2 alternates 0 and 255 (127.5, to 128).
  std::vector<int> samples;
  for (int i = 0; i < 16; ++i) {
    samples.insert(samples.end(), {i, 2 * i, i % 2 ? 255 : 0});
  }
  const RgbImage mean = BoxShrinkRgb8(Bytes(4, 4, samples).View(), 4, 4, 1);
  ASSERT_EQ(mean.width, 1);
  ASSERT_EQ(mean.height, 1);
  EXPECT_EQ(Samples(mean), (std::vector<int>{8, 15, 128}));

  struct Case {
    std::vector<int> pair;  // two pixels of one channel each: codes a, b
    int expected;
  };
  const Case halves[] = {{{0, 1}, 1}, {{1, 2}, 2}, {{2, 3}, 3}, {{254, 255}, 255},
                         {{0, 0}, 0}, {{255, 255}, 255}};
  for (const Case& c : halves) {
    const RgbImage pair = Bytes(2, 1, {c.pair[0], c.pair[0], c.pair[0], c.pair[1], c.pair[1],
                                       c.pair[1]});
    EXPECT_EQ(Samples(BoxShrinkRgb8(pair.View(), 2, 1, 1)),
              (std::vector<int>(3, c.expected)))
        << c.pair[0] << ", " << c.pair[1];
  }
  // Three pixels: 1/3 rounds down, 2/3 up (no odd count has a half).
  EXPECT_EQ(Samples(BoxShrinkRgb8(Bytes(3, 1, {0, 0, 1, 0, 1, 1, 1, 1, 1}).View(), 3, 1, 1)),
            (std::vector<int>{0, 1, 1}));
}

TEST(BoxShrinkTest, EdgeBoxesAverageThePixelsTheyHave) {
  // 5x3 by 2x2 gives 3x2: full boxes of four, a right edge box of two
  // (one column, two rows), a bottom one of two, a corner one of one.
  // Channel 0 holds 10 x row + column, channels 1 and 2 zero.
  std::vector<int> samples;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) samples.insert(samples.end(), {10 * y + x, 0, 0});
  }
  const RgbImage shrunk = BoxShrinkRgb8(Bytes(5, 3, samples).View(), 2, 2, 1);
  ASSERT_EQ(shrunk.width, 3);
  ASSERT_EQ(shrunk.height, 2);
  // Row 0: (0+1+10+11)/4 = 5.5 -> 6, (2+3+12+13)/4 = 7.5 -> 8, (4+14)/2 = 9.
  // Row 1: (20+21)/2 = 20.5 -> 21, (22+23)/2 = 22.5 -> 23, 24 alone.
  const std::vector<int> expected = {6, 0, 0, 8, 0, 0, 9, 0, 0,
                                     21, 0, 0, 23, 0, 0, 24, 0, 0};
  EXPECT_EQ(Samples(shrunk), expected);
}

FloatImage Floats(int width, int height, const std::vector<float>& samples) {
  FloatImage image = quorvel_hdr::MakeFloatImage(width, height);
  for (std::size_t i = 0; i < samples.size(); ++i) image.pixels[i] = samples[i];
  return image;
}

TEST(BoxShrinkTest, FloatBoxesSumEachRowFromTheLeftThenTheRowsFromTheTop) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    const char* what;
    std::vector<float> box;  // 2x2, one value per pixel, rows from the top
    float expected;
  };
  const Case cases[] = {
      // Row by row: (1e30 + 1) + (-1e30 + 1) = 1e30 - 1e30 = 0, since a
      // double cannot hold 1e30 + 1. Column by column it would be 0.5.
      {"the order", {1e30f, 1.0f, -1e30f, 1.0f}, 0.0f},
      {"a plain mean", {1.0f, 2.0f, 3.0f, 4.0f}, 2.5f},
      {"denormals kept", {tiny, tiny, tiny, tiny}, tiny},
      {"an infinity carries", {inf, 1.0f, 2.0f, 3.0f}, inf},
      {"infinities that cancel give NaN", {inf, -inf, 1.0f, 1.0f}, nan},
      {"NaN carries", {1.0f, nan, 1.0f, 1.0f}, nan},
      {"negative zeros sum to +0.0", {-0.0f, -0.0f, -0.0f, -0.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> samples;
    for (float value : c.box) samples.insert(samples.end(), {value, value, value});
    const FloatImage mean = BoxShrinkFloats(Floats(2, 2, samples).View(), 2, 2, 1);
    ASSERT_EQ(mean.pixels.size(), 3u);
    for (float value : mean.pixels) EXPECT_TRUE(SameFloat(c.expected, value)) << DescribeFloat(value);
  }
  // A third of 1 over an edge box of three pixels: the double mean rounded
  // to float once.
  const FloatImage third = BoxShrinkFloats(
      Floats(3, 1, {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}).View(), 4, 1, 1);
  EXPECT_TRUE(SameFloat(static_cast<float>(1.0 / 3.0), third.pixels[0]));
}

TEST(BoxShrinkTest, EveryThreadCountGivesTheSameBits) {
  std::mt19937 generator(26);
  std::uniform_real_distribution<float> radiance(0.0f, 1e6f);
  std::uniform_int_distribution<int> code(0, 255);
  FloatImage floats = quorvel_hdr::MakeFloatImage(301, 203);
  RgbImage bytes = quorvel_hdr::MakeRgbImage(301, 203);
  for (std::size_t i = 0; i < floats.pixels.size(); ++i) {
    floats.pixels[i] = radiance(generator);
    bytes.pixels[i] = static_cast<std::uint8_t>(code(generator));
  }
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), -0.0f,
                       std::numeric_limits<float>::denorm_min(), 3.4e38f};
  for (std::size_t i = 0; i < floats.pixels.size(); i += 97) floats.pixels[i] = odd[i % 5];
  for (int factor : {2, 3, 7}) {
    SCOPED_TRACE(factor);
    const FloatImage oneFloat = BoxShrinkFloats(floats.View(), factor, factor + 1, 1);
    const RgbImage oneByte = BoxShrinkRgb8(bytes.View(), factor, factor + 1, 1);
    for (int threads : {2, 5, 16}) {
      const FloatImage manyFloat = BoxShrinkFloats(floats.View(), factor, factor + 1, threads);
      const RgbImage manyByte = BoxShrinkRgb8(bytes.View(), factor, factor + 1, threads);
      ASSERT_EQ(manyFloat.pixels.size(), oneFloat.pixels.size());
      EXPECT_EQ(std::memcmp(manyFloat.pixels.data(), oneFloat.pixels.data(),
                            oneFloat.pixels.size() * sizeof(float)),
                0);
      EXPECT_EQ(manyByte.pixels, oneByte.pixels);
    }
  }
}

}  // namespace
}  // namespace quorvel_test
