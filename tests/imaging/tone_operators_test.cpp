// The tone-mapping operators: what every one must do (finite codes for any
// input, no change for another exposure of the same radiance, the same
// bits for every thread count), rising output for the global ones, and
// values worked out by hand from the papers' formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "demo/scene_synthesis.h"
#include "imaging/srgb_encoding.h"
#include "synthetic_series.h"
#include "tonemap/tone_operators.h"

namespace quorvel_test {
namespace {

using namespace quorvel_hdr;
using namespace quorvel_hdr::imaging;

const ToneOperator kOperators[] = {ToneOperator::kReinhardGlobal, ToneOperator::kReinhardLocal,
                                   ToneOperator::kDrago, ToneOperator::kDurand};

FloatImage Uniform(int width, int height, float r, float g, float b) {
  FloatImage picture{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    picture.pixels.push_back(r);
    picture.pixels.push_back(g);
    picture.pixels.push_back(b);
  }
  return picture;
}

int Code(double linear) { return static_cast<int>(std::lround(255.0 * SrgbEncode(linear))); }

TEST(ToneOperatorsTest, OddSamplesGiveCodesAndTheRestIsUnharmed) {
  FloatImage picture = TexturedScene(48, 32, 12.0, 4);
  const float inf = std::numeric_limits<float>::infinity();
  const float odd[][3] = {{std::nanf(""), 0.5f, 0.5f}, {inf, inf, inf}, {-1.0f, -inf, 0.0f},
                          {1e-45f, 1e-40f, 0.0f},      {3e38f, 3e38f, 3e38f}};
  for (int k = 0; k < 5; ++k) {
    for (int c = 0; c < 3; ++c) picture.pixels[k * 3 * 7 + c] = odd[k][c];
  }
  for (ToneOperator op : kOperators) {
    SCOPED_TRACE(ToneOperatorName(op));
    const RgbImage mapped = ToneMapWith(op, picture.View(), 3);
    ASSERT_EQ(mapped.width, 48);
    ASSERT_EQ(mapped.height, 32);
    ASSERT_EQ(mapped.pixels.size(), 48u * 32u * 3u);
    // An infinite pixel counts as the brightest sample, so it is at
    // least as bright as the rest; a pixel of nothing is black.
    EXPECT_GE(mapped.pixels[1 * 21 + 1], 200);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(mapped.pixels[2 * 21 + c], 0);
    // The rest of the picture is not all black or all white.
    int middling = 0;
    for (std::uint8_t code : mapped.pixels) middling += code > 10 && code < 245;
    EXPECT_GT(middling, 48 * 32);
  }
  for (ToneOperator op : kOperators) {
    SCOPED_TRACE(ToneOperatorName(op));
    const FloatImage zeros = Uniform(9, 5, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(ToneMapWith(op, zeros.View(), 1).pixels, PixelVector<std::uint8_t>(9 * 5 * 3, 0));
    const FloatImage nothing = Uniform(9, 5, std::nanf(""), -1.0f, -0.0f);
    EXPECT_EQ(ToneMapWith(op, nothing.View(), 1).pixels, PixelVector<std::uint8_t>(9 * 5 * 3, 0));
    const FloatImage empty{0, 0, {}};
    EXPECT_TRUE(ToneMapWith(op, empty.View(), 1).pixels.empty());
  }
}

TEST(ToneOperatorsTest, AnotherExposureGivesThePictureAndThreadsDoNotMatter) {
  const FloatImage picture = TexturedScene(80, 56, 14.0, 8);
  FloatImage brighter = picture;
  for (float& v : brighter.pixels) v *= 37.0f;
  for (ToneOperator op : kOperators) {
    SCOPED_TRACE(ToneOperatorName(op));
    const RgbImage one = ToneMapWith(op, picture.View(), 1);
    EXPECT_EQ(ToneMapWith(op, picture.View(), 6).pixels, one.pixels);
    const RgbImage other = ToneMapWith(op, brighter.View(), 4);
    for (std::size_t i = 0; i < one.pixels.size(); ++i) {
      ASSERT_NEAR(other.pixels[i], one.pixels[i], 1) << i;
    }
  }
}

TEST(ToneOperatorsTest, GlobalOperatorsRiseWithLuminance) {
  // A grey ramp over 20 stops, then one colour pixel.
  FloatImage ramp{1024, 1, {}};
  for (int x = 0; x < 1024; ++x) {
    const float v = static_cast<float>(std::exp2(-10.0 + 20.0 * x / 1023.0));
    ramp.pixels.insert(ramp.pixels.end(), {v, v, v});
  }
  for (ToneOperator op : {ToneOperator::kReinhardGlobal, ToneOperator::kDrago}) {
    SCOPED_TRACE(ToneOperatorName(op));
    const RgbImage mapped = ToneMapWith(op, ramp.View(), 2);
    for (int x = 1; x < 1024; ++x) {
      ASSERT_GE(mapped.pixels[x * 3], mapped.pixels[(x - 1) * 3]) << x;
      ASSERT_EQ(mapped.pixels[x * 3], mapped.pixels[x * 3 + 2]) << "grey stays grey";
    }
    EXPECT_EQ(mapped.pixels[1023 * 3], 255) << "the brightest is white";
    EXPECT_LT(mapped.pixels[0], 40);
  }
}

TEST(ToneOperatorsTest, ValuesWorkedOutByHand) {
  // Half the pixels at 1, half at 4: log average 2, so L = 0.09 and 0.36,
  // and white is the largest L.
  FloatImage two{2, 1, PixelVector<float>{1.0f, 1.0f, 1.0f, 4.0f, 4.0f, 4.0f}};
  const RgbImage reinhard = ToneMapReinhardGlobal(two.View(), ReinhardGlobalOptions{}, 1);
  EXPECT_EQ(reinhard.pixels[0], Code(0.09 * (1.0 + 0.09 / (0.36 * 0.36)) / 1.09));
  EXPECT_EQ(reinhard.pixels[3], 255);
  ReinhardGlobalOptions far;
  far.white = 1e9;
  far.key = 0.5;
  const RgbImage plain = ToneMapReinhardGlobal(two.View(), far, 1);
  EXPECT_EQ(plain.pixels[0], Code(0.25 / 1.25));
  EXPECT_EQ(plain.pixels[3], Code(1.0 / 2.0));
  // Drago: Lw / Lavg = 0.5 and 2 = Lmax, times 2^exposure; the largest
  // maps to 1.
  const double exponent = std::log(0.85) / std::log(0.5);
  for (double exposure : {0.0, 2.0}) {
    DragoOptions options;
    options.exposure = exposure;
    const RgbImage drago = ToneMapDrago(two.View(), options, 1);
    const double low = 0.5 * std::exp2(exposure), high = 2.0 * std::exp2(exposure);
    EXPECT_EQ(drago.pixels[0], Code(1.0 / std::log10(1.0 + high) * std::log1p(low) /
                                    std::log(2.0 + 8.0 * std::pow(0.25, exponent))))
        << exposure;
    EXPECT_EQ(drago.pixels[3], 255) << exposure;
  }
  // A flat picture: the local operator finds no edge at any scale, so
  // Ld = L / (1 + L) with L = key; Durand's base is flat and lands at 1.
  const FloatImage flat = Uniform(24, 16, 3.0f, 3.0f, 3.0f);
  const RgbImage local = ToneMapReinhardLocal(flat.View(), ReinhardLocalOptions{}, 2);
  EXPECT_EQ(local.pixels[100], Code(0.18 / 1.18));
  EXPECT_EQ(ToneMapDurand(flat.View(), DurandOptions{}, 2).pixels[100], 255);
  // Colour ratios are kept: a pure red pixel stays pure red.
  const FloatImage red = Uniform(4, 4, 2.0f, 0.0f, 0.0f);
  for (ToneOperator op : kOperators) {
    const RgbImage mapped = ToneMapWith(op, red.View(), 1);
    EXPECT_GT(mapped.pixels[0], 0) << ToneOperatorName(op);
    EXPECT_EQ(mapped.pixels[1], 0) << ToneOperatorName(op);
    EXPECT_EQ(mapped.pixels[2], 0) << ToneOperatorName(op);
  }
}

// Each operator on a scene made to show its own failure. The demo's scene
// holds a small lamp (60 times the sky) with its glow in a doorway 10 stops
// below the sky, and the sun: away from either the truth falls all the way.
// Durand's base leaned the lamp's antialiased rim towards the lamp, and its
// detail then put the rim 25 codes below the glow outside it: a dark ring.
TEST(ToneOperatorsTest, NoRingAroundASmallBrightSource) {
  const int width = 768, height = 512;
  const FloatImage scene = SynthesiseScene(width, height);
  const double aspect = static_cast<double>(width) / height;
  const struct {
    const char* source;
    double x, y, radius;  // in units of the height, as the scene places them
  } sources[] = {{"the lamp", 0.28 * aspect, 0.37, 0.015}, {"the sun", 0.78 * aspect, 0.2, 0.045}};
  const int rays[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (ToneOperator op : kOperators) {
    SCOPED_TRACE(ToneOperatorName(op));
    const RgbImage mapped = ToneMapWith(op, scene.View(), 4);
    for (const auto& source : sources) {
      for (const auto& ray : rays) {
        SCOPED_TRACE(std::string(source.source) + ", ray (" + std::to_string(ray[0]) + ", " +
                     std::to_string(ray[1]) + ")");
        const int cx = static_cast<int>(source.x * height), cy = static_cast<int>(source.y * height);
        const int rim = static_cast<int>(source.radius * height) - 1;
        int previous = 255;
        for (int r = rim; r < rim + 14; ++r) {
          const int x = cx + ray[0] * r, y = cy + ray[1] * r;
          const int green = mapped.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + 1];
          // A code of rounding; the ring was 25.
          EXPECT_LE(green, previous + 1) << "at " << r << " px from the centre";
          previous = green;
        }
      }
    }
  }
}

// Reinhard's dodging and burning on fine detail: stripes one pixel wide,
// world luminance 1 and 4 across the whole picture, key 1 (L = 0.5 and 2,
// white 2). Every scale passes the threshold, so each pixel's surround is
// the stripes' mean, 1.25, and Ld = L / 2.25: the 4:1 contrast kept whole,
// where the global curve gives 0.354 and 1 (2.8:1). A dark stripe is
// burned below the global curve, a bright one dodged above it.
TEST(ToneOperatorsTest, DodgingAndBurningKeepsFineContrastTheGlobalCurveFlattens) {
  FloatImage stripes{64, 48, {}};
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float v = x % 2 == 0 ? 1.0f : 4.0f;
      stripes.pixels.insert(stripes.pixels.end(), {v, v, v});
    }
  }
  ReinhardLocalOptions local;
  local.key = 1.0;
  ReinhardGlobalOptions global;
  global.key = 1.0;
  const RgbImage dodged = ToneMapReinhardLocal(stripes.View(), local, 3);
  const RgbImage flat = ToneMapReinhardGlobal(stripes.View(), global, 3);
  const struct {
    int x;
    double local, global;
  } cases[] = {{30, 0.5 / 2.25, 0.5 * (1.0 + 0.5 / 4.0) / 1.5}, {31, 2.0 / 2.25, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("stripe at x = " + std::to_string(c.x));
    const std::size_t at = (static_cast<std::size_t>(24) * 64 + c.x) * 3;
    EXPECT_NEAR(dodged.pixels[at], Code(c.local), 1);
    EXPECT_EQ(flat.pixels[at], Code(c.global));
  }
  // Away from the picture's edges the local picture is the hand-worked
  // one; the global one differs by tens of codes on every pixel.
  double difference = 0.0;
  for (std::size_t i = 0; i < dodged.pixels.size(); ++i) {
    difference += std::fabs(double(dodged.pixels[i]) - flat.pixels[i]);
  }
  EXPECT_GT(difference / dodged.pixels.size(), 20.0);
}

// The local operator against the paper's formulas worked out directly: the
// Gaussians R(x, y, s) = exp(-(x^2 + y^2) / (alpha s)^2) / (pi (alpha s)^2)
// summed over the plane (edges extended, as the operator has them), alpha1
// = 1 / (2 sqrt 2), alpha2 = 1.6 alpha1, s = 1.6^i pixels, V = (V1 - V2) /
// (2^phi a / s^2 + V1), the largest scale below epsilon, Ld = L / (1 +
// V1). A fault in the scales' units, the Gaussians' widths or sums or the
// normalising term moves most pixels, not a few.
TEST(ToneOperatorsTest, DodgingAndBurningIsThePapersFormulasWorkedOutDirectly) {
  const int width = 40, height = 28;
  const FloatImage scene = TexturedScene(width, height, 10.0, 5);
  ReinhardLocalOptions options;
  options.key = 0.5;
  const RgbImage mapped = ToneMapReinhardLocal(scene.View(), options, 2);
  // L scaled to the key over the log average of Rec. 709 luminance.
  std::vector<double> lum(static_cast<std::size_t>(width) * height);
  double logSum = 0.0;
  for (std::size_t i = 0; i < lum.size(); ++i) {
    const float* p = &scene.pixels[i * 3];
    lum[i] = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    logSum += std::log(lum[i]);
  }
  const double scale = options.key / std::exp(logSum / static_cast<double>(lum.size()));
  for (double& l : lum) l *= scale;
  const auto blurred = [&](int x, int y, double alphaS) {
    double sum = 0.0, weights = 0.0;
    const int radius = static_cast<int>(std::ceil(3.0 * alphaS));
    for (int dy = -radius; dy <= radius; ++dy) {
      for (int dx = -radius; dx <= radius; ++dx) {
        const double w = std::exp(-(dx * dx + dy * dy) / (alphaS * alphaS));
        const int sx = std::min(std::max(x + dx, 0), width - 1);
        const int sy = std::min(std::max(y + dy, 0), height - 1);
        sum += w * lum[static_cast<std::size_t>(sy) * width + sx];
        weights += w;
      }
    }
    return sum / weights;
  };
  const double alpha1 = 1.0 / (2.0 * std::sqrt(2.0)), alpha2 = 1.6 * alpha1;
  int within = 0, largestDifference = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double chosenV1 = blurred(x, y, alpha1);
      for (int i = 0; i < options.scales; ++i) {
        const double s = std::pow(1.6, i);
        const double v1 = blurred(x, y, alpha1 * s), v2 = blurred(x, y, alpha2 * s);
        const double v = (v1 - v2) / (std::exp2(options.sharpening) * options.key / (s * s) + v1);
        if (!(std::fabs(v) < options.threshold)) break;
        chosenV1 = v1;
      }
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      const double ld = lum[i] / (1.0 + chosenV1);
      const int expected = Code(std::min(1.0, scene.pixels[i * 3 + 1] * scale * ld / lum[i]));
      const int difference = std::abs(int(mapped.pixels[i * 3 + 1]) - expected);
      within += difference <= 1;
      largestDifference = std::max(largestDifference, difference);
    }
  }
  // The recursive Gaussian of the larger scales is within about 1 % of
  // the true one, and where a pixel's V lies that close to epsilon the
  // two choose neighbouring scales: a few pixels in a hundred.
  EXPECT_GE(within, width * height * 95 / 100) << "largest difference " << largestDifference;
}

// A doorway 10 stops below a sunlit wall, a checkerboard of 1.8:1 inside,
// and a sun 9 stops above the wall: with their defaults the doorway reads
// (its mean code and its checkerboard's step), the wall is not burnt out
// and the sun is white. The paper's Drago (exposure 0) leaves it near 15.
TEST(ToneOperatorsTest, DefaultsKeepADoorwayTenStopsDownReadable) {
  const int width = 96, height = 64;
  FloatImage scene{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float v = 1.0f;
      if (x >= 8 && x < 48 && y >= 16) {
        const float square = (x / 4 + y / 4) % 2 == 0 ? 1.34f : 1.0f / 1.34f;
        v = static_cast<float>(std::exp2(-10.0)) * square;
      }
      if (std::hypot(x - 75.5, y - 14.5) < 5.0) v = 512.0f;
      scene.pixels.insert(scene.pixels.end(), {v, v * 0.95f, v * 0.85f});
    }
  }
  DragoOptions paper;
  paper.exposure = 0.0;
  const struct {
    const char* name;
    RgbImage mapped;
    int lowestDoorway, lowestStep;
  } cases[] = {{"drago", ToneMapWith(ToneOperator::kDrago, scene.View(), 2), 20, 8},
               {"durand", ToneMapWith(ToneOperator::kDurand, scene.View(), 2), 20, 8},
               {"drago at exposure 0", ToneMapDrago(scene.View(), paper, 2), 0, 0}};
  double doorways[3];
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(cases[k].name);
    const RgbImage& mapped = cases[k].mapped;
    const auto green = [&](int x, int y) {
      return int(mapped.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + 1]);
    };
    double sum = 0.0;
    for (int y = 24; y < 60; ++y) {
      for (int x = 12; x < 44; ++x) sum += green(x, y);
    }
    doorways[k] = sum / (36 * 32);
    EXPECT_GE(doorways[k], cases[k].lowestDoorway);
    // Two neighbouring squares of the board, away from the doorway's edges.
    EXPECT_GE(green(26, 42) - green(22, 42), cases[k].lowestStep);
    EXPECT_LT(green(70, 50), 255) << "the wall";
    EXPECT_GE(green(75, 14), 250) << "the sun";
  }
  EXPECT_LT(doorways[2], 20.0);
  EXPECT_GT(doorways[0], 1.8 * doorways[2]);
}

// Durand's colours: the base compressed by many stops with the colour
// ratios kept whole left a sunlit blue patch clipped in its blue channel.
// Its ratios raised to the saturation keep it inside the display, its
// hue's order of channels kept; at saturation 1 they are the radiance's.
TEST(ToneOperatorsTest, DurandsSaturationKeepsSunlitColoursInsideTheDisplay) {
  const int width = 96, height = 64;
  FloatImage scene{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float rgb[3] = {1.5f, 1.4f, 1.2f};  // a sunlit wall
      if (x < 32) rgb[0] = rgb[1] = rgb[2] = 0.002f;  // a shadow and a sun take the range
      if (std::hypot(x - 88.5, y - 8.5) < 3.0) rgb[0] = rgb[1] = rgb[2] = 400.0f;
      if (x >= 56 && x < 80 && y >= 20 && y < 44) {
        rgb[0] = 0.45f;
        rgb[1] = 1.125f;
        rgb[2] = 2.7f;
      }
      scene.pixels.insert(scene.pixels.end(), {rgb[0], rgb[1], rgb[2]});
    }
  }
  const std::size_t at = (static_cast<std::size_t>(32) * width + 68) * 3;
  const RgbImage mapped = ToneMapDurand(scene.View(), DurandOptions{}, 2);
  EXPECT_LT(mapped.pixels[at + 2], 250);
  EXPECT_GT(mapped.pixels[at + 2], mapped.pixels[at + 1]);
  EXPECT_GT(mapped.pixels[at + 1], mapped.pixels[at]);
  DurandOptions whole;
  whole.saturation = 1.0;
  const RgbImage kept = ToneMapDurand(scene.View(), whole, 2);
  EXPECT_EQ(kept.pixels[at + 2], 255) << "the ratios kept whole clip";
  // Less saturation, less colour: the spread of the channels shrinks.
  int previous = 256;
  for (double saturation : {1.0, 0.8, 0.6, 0.3, 0.0}) {
    DurandOptions options;
    options.saturation = saturation;
    const RgbImage p = ToneMapDurand(scene.View(), options, 2);
    const int spread = int(p.pixels[at + 2]) - int(p.pixels[at]);
    EXPECT_LT(spread, previous) << saturation;
    previous = spread;
  }
  EXPECT_LE(previous, 1) << "saturation 0 is grey";
}

// The sun's disc on its smooth glow keeps its edge: from just inside its
// rim to just outside, each operator steps down by at least the codes in
// the table (Durand at the paper's contrast 5 stepped by 8, less than
// Reinhard's global curve that flattens every highlight: its base sank
// below the glow's rim and the detail lifted the rim to white).
TEST(ToneOperatorsTest, TheSunsDiscStandsOutOfItsGlow) {
  const int width = 768, height = 512;
  const FloatImage scene = SynthesiseScene(width, height);
  const int cx = static_cast<int>(0.78 * width), cy = static_cast<int>(0.2 * height);
  const int rim = static_cast<int>(0.045 * height);
  const struct {
    ToneOperator op;
    int lowestStep;
  } cases[] = {{ToneOperator::kDrago, 20},
               {ToneOperator::kDurand, 20},
               {ToneOperator::kReinhardGlobal, 8},
               {ToneOperator::kReinhardLocal, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ToneOperatorName(c.op));
    const RgbImage mapped = ToneMapWith(c.op, scene.View(), 4);
    const int rays[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& ray : rays) {
      const auto green = [&](int r) {
        const int x = cx + ray[0] * r, y = cy + ray[1] * r;
        return int(mapped.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + 1]);
      };
      EXPECT_GE(green(rim - 3) - green(rim + 2), c.lowestStep)
          << "ray " << ray[0] << ", " << ray[1];
    }
  }
}

// Durand's base must not follow the doorway's checkerboard: a base that
// partly does (spatial sigma 0.01 of the picture, 8 pixels against squares
// of 36) shades every square from its middle to its edges, 3 codes from
// the square's mean on average (1.1 at 0.02), where the radiance across a
// square changes by a few per cent.
TEST(ToneOperatorsTest, DurandKeepsEachSquareOfACheckerboardEven) {
  const int width = 768, height = 512;
  const FloatImage scene = SynthesiseScene(width, height);
  const RgbImage mapped = ToneMapDurand(scene.View(), DurandOptions{}, 4);
  const double left = 0.06 * width / static_cast<double>(height), top = 0.25, cell = 0.07;
  double unevenness = 0.0;
  int squares = 0;
  // Rows of squares below the lamp's glow, inset from their edges by 3 px.
  for (int row = 3; row < 9; ++row) {
    for (int column = 0; column < 4; ++column) {
      const int x0 = static_cast<int>((left + column * cell) * height) + 3;
      const int x1 = static_cast<int>((left + (column + 1) * cell) * height) - 3;
      const int y0 = static_cast<int>((top + row * cell) * height) + 3;
      const int y1 = static_cast<int>((top + (row + 1) * cell) * height) - 3;
      double sum = 0.0, deviation = 0.0;
      for (int pass = 0; pass < 2; ++pass) {
        const double mean = sum / ((x1 - x0) * (y1 - y0));
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) {
            const double green = mapped.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + 1];
            if (pass == 0) sum += green;
            else deviation += std::fabs(green - mean);
          }
        }
      }
      unevenness += deviation / ((x1 - x0) * (y1 - y0));
      ++squares;
    }
  }
  EXPECT_LT(unevenness / squares, 2.0);
}

TEST(ToneOperatorsTest, NamesAndBadOptions) {
  for (ToneOperator op : kOperators) {
    ToneOperator found = ToneOperator::kDurand;
    ASSERT_TRUE(ToneOperatorNamed(ToneOperatorName(op), found));
    EXPECT_EQ(found, op);
  }
  ToneOperator unchanged = ToneOperator::kReinhardLocal;
  EXPECT_FALSE(ToneOperatorNamed("mantiuk", unchanged));
  EXPECT_EQ(unchanged, ToneOperator::kReinhardLocal);
  EXPECT_EQ(kDefaultToneOperator, ToneOperator::kDrago);
  const FloatImage flat = Uniform(4, 4, 1.0f, 1.0f, 1.0f);
  // Drago's bias: above 0 and at most 1, as the help says; and higher
  // darkens the shadows, as it says too.
  for (double refused : {0.0, -0.5, 1.0001, std::nan("")}) {
    DragoOptions bias;
    bias.bias = refused;
    EXPECT_THROW(ToneMapDrago(flat.View(), bias, 1), std::invalid_argument) << refused;
  }
  FloatImage ramp{64, 1, {}};
  for (int x = 0; x < 64; ++x) {
    const float v = static_cast<float>(std::exp2(-12.0 + 18.0 * x / 63.0));
    ramp.pixels.insert(ramp.pixels.end(), {v, v, v});
  }
  int previous = 256;
  for (double accepted : {0.5, 0.85, 0.95, 1.0}) {
    DragoOptions bias;
    bias.bias = accepted;
    const RgbImage mapped = ToneMapDrago(ramp.View(), bias, 1);
    EXPECT_LT(mapped.pixels[20 * 3], previous) << accepted;
    previous = mapped.pixels[20 * 3];
  }
  ReinhardGlobalOptions key;
  key.key = 0.0;
  EXPECT_THROW(ToneMapReinhardGlobal(flat.View(), key, 1), std::invalid_argument);
  ReinhardLocalOptions scales;
  scales.scales = 0;
  EXPECT_THROW(ToneMapReinhardLocal(flat.View(), scales, 1), std::invalid_argument);
  DurandOptions contrast;
  contrast.contrast = 1.0;
  EXPECT_THROW(ToneMapDurand(flat.View(), contrast, 1), std::invalid_argument);
  for (double refused : {-0.01, 1.01, std::nan("")}) {
    DurandOptions saturation;
    saturation.saturation = refused;
    EXPECT_THROW(ToneMapDurand(flat.View(), saturation, 1), std::invalid_argument) << refused;
  }
  for (double refused : {-20.5, 20.5, std::nan("")}) {
    DragoOptions exposure;
    exposure.exposure = refused;
    EXPECT_THROW(ToneMapDrago(flat.View(), exposure, 1), std::invalid_argument) << refused;
  }
}

}  // namespace
}  // namespace quorvel_test
