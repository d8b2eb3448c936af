// Exposure fusion (tools/fusion/) on tiny series whose result is known: a
// uniform bracket's fused value is the weighted mean of its frames, with
// weights worked out here from the definitions; identical frames fuse to
// themselves; a frame that weighs nothing adds nothing; each exponent moves
// the result as it should.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "fusion/exposure_fusion.h"
#include "fusion/image_pyramids.h"

namespace quorvel_test {
namespace {

using quorvel_hdr::RgbBytesView;
using quorvel_hdr::RgbImage;
using quorvel_hdr::fusion::FusedCodes;
using quorvel_hdr::fusion::FuseExposures;
using quorvel_hdr::fusion::FusionExponents;

struct Code3 {
  int r, g, b;
};

RgbImage Uniform(int width, int height, Code3 code) {
  RgbImage picture = quorvel_hdr::MakeRgbImage(width, height);
  for (std::size_t i = 0; i < picture.pixels.size(); i += 3) {
    picture.pixels[i] = static_cast<std::uint8_t>(code.r);
    picture.pixels[i + 1] = static_cast<std::uint8_t>(code.g);
    picture.pixels[i + 2] = static_cast<std::uint8_t>(code.b);
  }
  return picture;
}

RgbImage Random(int width, int height, unsigned seed) {
  RgbImage picture = quorvel_hdr::MakeRgbImage(width, height);
  std::mt19937 generator(seed);
  for (std::uint8_t& code : picture.pixels) code = static_cast<std::uint8_t>(generator() & 0xFF);
  return picture;
}

std::vector<RgbBytesView> Views(const std::vector<RgbImage>& frames) {
  std::vector<RgbBytesView> views;
  for (const RgbImage& frame : frames) views.push_back(frame.View());
  return views;
}

// A uniform frame's weight from the definitions, in double: it has no
// contrast (so a contrast exponent above 0 gives every frame only the
// floor), the standard deviation of its values as saturation, and the
// product of the channels' Gaussians around 0.5 (sigma 0.2).
double UniformWeight(Code3 code, const FusionExponents& e) {
  const double v[3] = {code.r / 255.0, code.g / 255.0, code.b / 255.0};
  const double mean = (v[0] + v[1] + v[2]) / 3.0;
  double spread = 0.0, exposed = 1.0;
  for (double value : v) {
    spread += (value - mean) * (value - mean);
    exposed *= std::exp(-(value - 0.5) * (value - 0.5) / (2.0 * 0.2 * 0.2));
  }
  spread = std::sqrt(spread / 3.0);
  const double contrast = e.contrast == 0.0f ? 1.0 : 0.0;
  return contrast * std::pow(spread, e.saturation) * std::pow(exposed, e.wellExposedness) + 1e-12;
}

TEST(FusionTest, AUniformBracketFusesToTheWeightedMeanOfItsFrames) {
  const Code3 dark = {40, 30, 60}, middle = {150, 110, 90}, bright = {250, 240, 200};
  const struct {
    const char* what;
    std::vector<Code3> codes;
    FusionExponents exponents;
  } cases[] = {
      {"flat frames have no contrast: the plain mean", {dark, bright}, {1, 1, 1}},
      {"every measure left out: the plain mean", {dark, middle}, {0, 0, 0}},
      {"saturation and exposure", {dark, middle, bright}, {0, 1, 1}},
      {"saturation alone", {dark, bright}, {0, 1, 0}},
      {"exposure alone", {dark, middle, bright}, {0, 0, 1}},
      {"exposure raised: the middle frame rules", {dark, middle, bright}, {0, 0, 6}},
      {"saturation halved", {dark, middle}, {0, 0.5f, 1}},
  };
  // Sizes whose pyramids have odd levels, and a single row.
  const int sizes[][2] = {{13, 9}, {32, 32}, {21, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    double expected[3] = {0, 0, 0}, total = 0.0;
    for (const Code3& code : c.codes) {
      const double weight = UniformWeight(code, c.exponents);
      expected[0] += weight * code.r / 255.0;
      expected[1] += weight * code.g / 255.0;
      expected[2] += weight * code.b / 255.0;
      total += weight;
    }
    for (const auto& size : sizes) {
      std::vector<RgbImage> frames;
      for (const Code3& code : c.codes) frames.push_back(Uniform(size[0], size[1], code));
      const quorvel_hdr::FloatImage fused = FuseExposures(Views(frames), c.exponents, 2);
      ASSERT_EQ(fused.pixels.size(), frames[0].pixels.size());
      for (std::size_t i = 0; i < fused.pixels.size(); ++i) {
        ASSERT_NEAR(fused.pixels[i], expected[i % 3] / total, 2e-6)
            << size[0] << "x" << size[1] << " sample " << i;
      }
    }
  }
}

TEST(FusionTest, IdenticalFramesFuseToThemselves) {
  for (const int frames : {1, 2, 5}) {
    const RgbImage frame = Random(37, 23, 11);
    const std::vector<RgbImage> series(frames, frame);
    const RgbImage fused = FusedCodes(FuseExposures(Views(series), FusionExponents{}, 3), 3);
    EXPECT_EQ(fused.pixels, frame.pixels) << frames << " frames";
  }
}

// A grey frame has no saturation, so with saturation counted it weighs
// only the floor, and the fusion is the colourful frame's own (which fuses
// to itself). Contrast is left out: a random frame may have a pixel whose
// Laplacian is 0, where both frames would weigh alike.
TEST(FusionTest, AFrameThatWeighsNothingAddsNothing) {
  RgbImage colourful = Random(30, 20, 5);
  for (std::size_t i = 0; i < colourful.pixels.size(); i += 3) {
    colourful.pixels[i + 1] = static_cast<std::uint8_t>(colourful.pixels[i] ^ 0x80);
  }
  RgbImage grey = Random(30, 20, 6);
  for (std::size_t i = 0; i < grey.pixels.size(); i += 3) {
    grey.pixels[i + 1] = grey.pixels[i + 2] = grey.pixels[i];
  }
  const FusionExponents exponents = {0, 1, 1};
  for (const auto& series : {std::vector<RgbImage>{colourful, grey},
                             std::vector<RgbImage>{grey, colourful, grey}}) {
    const RgbImage fused = FusedCodes(FuseExposures(Views(series), exponents, 2), 2);
    EXPECT_EQ(fused.pixels, colourful.pixels);
  }
}

// A grey checkerboard beside a flat grey of the same mean: counted by
// contrast alone the checkerboard weighs and the flat frame does not (every
// pixel of a checkerboard differs from its four neighbours), so the
// checkerboard comes through whole; without contrast they are averaged.
TEST(FusionTest, ContrastPicksTheTexturedFrame) {
  const int width = 16, height = 12;
  RgbImage board = quorvel_hdr::MakeRgbImage(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) board.pixels[(y * width + x) * 3 + c] = (x + y) % 2 ? 160 : 80;
    }
  }
  const RgbImage flat = Uniform(width, height, {120, 120, 120});
  const std::vector<RgbImage> series = {flat, board};
  const RgbImage byContrast = FusedCodes(FuseExposures(Views(series), {1, 0, 0}, 1), 1);
  EXPECT_EQ(byContrast.pixels, board.pixels);
  const RgbImage plain = FusedCodes(FuseExposures(Views(series), {0, 0, 0}, 1), 1);
  for (std::size_t i = 0; i < plain.pixels.size(); ++i) {
    ASSERT_EQ(plain.pixels[i], (board.pixels[i] + 120) / 2) << "sample " << i;
  }
}

TEST(FusionTest, TheSameBitsForEveryThreadCount) {
  // Tall enough for several blocks of rows at each thread count.
  const std::vector<RgbImage> series = {Random(700, 300, 1), Random(700, 300, 2),
                                        Random(700, 300, 3)};
  const quorvel_hdr::FloatImage one = FuseExposures(Views(series), FusionExponents{}, 1);
  for (const int threads : {2, 5}) {
    const quorvel_hdr::FloatImage many = FuseExposures(Views(series), FusionExponents{}, threads);
    EXPECT_EQ(0, std::memcmp(one.pixels.data(), many.pixels.data(),
                             one.pixels.size() * sizeof(float))) << threads << " threads";
  }
}

TEST(FusionTest, RefusesWhatItCannotFuse) {
  const RgbImage a = Random(8, 6, 1), b = Random(8, 6, 2), small = Random(4, 3, 3);
  const struct {
    const char* what;
    std::vector<RgbBytesView> frames;
    FusionExponents exponents;
  } cases[] = {
      {"no frames", {}, {}},
      {"sizes differ", {a.View(), small.View()}, {}},
      {"no pixels", {a.View(), RgbBytesView{nullptr, 8, 6}}, {}},
      {"negative exponent", {a.View(), b.View()}, {1, -1, 1}},
      {"infinite exponent", {a.View(), b.View()}, {1, 1, INFINITY}},
      {"NaN exponent", {a.View(), b.View()}, {NAN, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(FuseExposures(c.frames, c.exponents, 1), std::invalid_argument);
  }
}

// The pyramids' passes against their definition, in double: a reduction
// is the 5x5 kernel at every other pixel, mirrored at the borders; an
// expansion puts the level's pixels at the parent's even positions, zeros
// between, and filters with the kernel at four times its weight, the
// level's first pixel mirrored and its last repeated beyond the ends. Every
// size from 1 to 9 by 1 to 7, so both parities meet the borders and the
// interior loops, and the one-pixel cases.
TEST(FusionTest, PyramidPassesFollowTheirDefinition) {
  using quorvel_hdr::fusion::FloatPlane;
  const double kernel[5] = {1 / 16.0, 4 / 16.0, 6 / 16.0, 4 / 16.0, 1 / 16.0};
  auto mirrored = [](int i, int n) {
    if (n == 1) return 0;
    while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
    return i;
  };
  std::mt19937 generator(3);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  for (int width = 1; width <= 9; ++width) {
    for (int height = 1; height <= 7; ++height) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      FloatPlane plane = quorvel_hdr::fusion::MakeUnfilledPlane(width, height, 3);
      for (float& sample : plane.samples) sample = value(generator);
      const FloatPlane reduced = quorvel_hdr::fusion::ReducePlane(plane, 1);
      ASSERT_EQ(reduced.width, (width + 1) / 2);
      ASSERT_EQ(reduced.height, (height + 1) / 2);
      for (int y = 0; y < reduced.height; ++y) {
        for (int x = 0; x < reduced.width; ++x) {
          for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int j = 0; j < 5; ++j) {
              for (int i = 0; i < 5; ++i) {
                const float* source = plane.Row(mirrored(2 * y - 2 + j, height));
                sum += kernel[j] * kernel[i] * source[mirrored(2 * x - 2 + i, width) * 3 + c];
              }
            }
            ASSERT_NEAR(reduced.Row(y)[x * 3 + c], sum, 1e-6) << x << "," << y;
          }
        }
      }
      // The level's pixel i, with one more beyond either end.
      auto levelAt = [&](int i, int n) { return i < 0 ? mirrored(-i, n) : (i >= n ? n - 1 : i); };
      std::vector<float> row(static_cast<std::size_t>(width) * 3), scratch(reduced.width * 3);
      for (int y = 0; y < height; ++y) {
        quorvel_hdr::fusion::ExpandRow(reduced, width, y, row.data(), scratch.data());
        for (int x = 0; x < width; ++x) {
          for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int j = y / 2 - 1; j <= y / 2 + 1; ++j) {
              for (int i = x / 2 - 1; i <= x / 2 + 1; ++i) {
                const int dy = y - 2 * j, dx = x - 2 * i;
                if (dy < -2 || dy > 2 || dx < -2 || dx > 2) continue;
                sum += 4.0 * kernel[dy + 2] * kernel[dx + 2] *
                       reduced.Row(levelAt(j, reduced.height))[levelAt(i, reduced.width) * 3 + c];
              }
            }
            ASSERT_NEAR(row[x * 3 + c], sum, 1e-6) << x << "," << y;
          }
        }
      }
    }
  }
}

// The pyramid's top level: floor(log2) of the shorter side.
TEST(FusionTest, PyramidsReachAFewPixels) {
  const int cases[][3] = {{1, 1, 0}, {2, 9, 1}, {3, 3, 1}, {4, 100, 2}, {768, 512, 9},
                          {6000, 4000, 11}};
  for (const auto& c : cases) {
    EXPECT_EQ(quorvel_hdr::fusion::TopLevel(c[0], c[1]), c[2]) << c[0] << "x" << c[1];
  }
}

}  // namespace
}  // namespace quorvel_test
