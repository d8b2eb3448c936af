// The sampler on its own: the worked examples to the bit, the border and
// outside rules, and the cases where skipped taps and odd samples matter.
#include "rescale/cubic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "support/float_compare.h"

namespace {

using quorvel::CubicCoefficients;
using quorvel::DeriveCubicCoefficients;
using quorvel::SampleCubic;
using quorvel_test::BitsOf;
using quorvel_test::FloatFromBits;

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Samples on the heap, exactly `count` long, so that a read past either end
// is seen by the address sanitizer.
struct Samples {
  explicit Samples(std::vector<float> values)
      : count(static_cast<int32_t>(values.size())),
        data(new float[values.empty() ? 1 : values.size()]) {
    for (size_t i = 0; i < values.size(); ++i) data[i] = values[i];
  }
  float At(float position, float a) const {
    const CubicCoefficients coefficients = DeriveCubicCoefficients(a);
    return SampleCubic(count == 0 ? nullptr : data.get(), position, count,
                       coefficients);
  }
  int32_t count;
  std::unique_ptr<float[]> data;
};

const std::vector<float> kWorked = {5, 10, 20, 40, 30, 50, 60};

TEST(CubicCoefficients, DerivedOneOperationEach) {
  const CubicCoefficients half = DeriveCubicCoefficients(-0.5f);
  EXPECT_SAME_FLOAT(2.5f, half.aPlus3);
  EXPECT_SAME_FLOAT(1.5f, half.aPlus2);
  EXPECT_SAME_FLOAT(2.0f, half.aTimesMinus4);
  EXPECT_SAME_FLOAT(-4.0f, half.aTimes8);
  EXPECT_SAME_FLOAT(-2.5f, half.aTimes5);
  const CubicCoefficients threeQuarters = DeriveCubicCoefficients(-0.75f);
  EXPECT_SAME_FLOAT(2.25f, threeQuarters.aPlus3);
  EXPECT_SAME_FLOAT(1.25f, threeQuarters.aPlus2);
  EXPECT_SAME_FLOAT(3.0f, threeQuarters.aTimesMinus4);
  EXPECT_SAME_FLOAT(-6.0f, threeQuarters.aTimes8);
  EXPECT_SAME_FLOAT(-3.75f, threeQuarters.aTimes5);
}

struct WorkedCase {
  float a;
  float position;
  uint32_t expectedBits;
};

TEST(SampleCubic, WorkedExamplesToTheBit) {
  const WorkedCase cases[] = {
      {-0.5f, 3.25f, BitsOf(38.90625f)},
      {-0.5f, 4.5f, BitsOf(38.75f)},
      // Horner's scheme would give 0x42190A40 here.
      {-0.5f, FloatFromBits(0x40533333u), 0x42190A3Fu},
      {-0.5f, 3.0f, BitsOf(40.0f)},
      {-0.75f, 3.25f, BitsOf(39.140625f)},
      // 5a is not exact: the weight at distance 1 is -2^-23, not 0.
      {-0.6f, 3.0f, 0x421FFFFEu},
  };
  const Samples samples(kWorked);
  for (const WorkedCase& c : cases) {
    EXPECT_EQ(c.expectedBits, BitsOf(samples.At(c.position, c.a)))
        << "a " << c.a << " position " << c.position;
  }
}

struct EdgeCase {
  std::vector<float> samples;
  float position;
  float expected;
};

// Border positions give samples[t] unchanged; positions outside (and NaN,
// infinities, truncations beyond 32 bits) give +0.0 without reading.
TEST(SampleCubic, BorderAndOutsidePositions) {
  const std::vector<float> one = {7};
  const std::vector<float> four = {1, 2, 3, 4};
  const std::vector<float> five = {1, 2, 3, 4, 5};
  const std::vector<float> signedZero = {-0.0f, 2, 3};
  const EdgeCase cases[] = {
      {kWorked, 5.0f, 50},  // t = count - 2
      {kWorked, 1.9f, 10},
      {kWorked, -0.5f, 5},
      {kWorked, -0.0f, 5},
      {kWorked, 6.5f, 60},
      {kWorked, 7.0f, 0},
      {kWorked, -1.0f, 0},
      {kWorked, -1.5f, 0},
      {kWorked, kNaN, 0},
      {kWorked, kInf, 0},
      {kWorked, -kInf, 0},
      {kWorked, 2147483648.0f, 0},
      {kWorked, -2147483648.0f, 0},
      {kWorked, -3.0e9f, 0},
      {kWorked, 3.0e38f, 0},
      {{}, 0.0f, 0},
      {{}, 0.5f, 0},
      {one, 0.0f, 7},
      {one, 0.99f, 7},
      {one, -0.99f, 7},
      {one, 1.0f, 0},
      {four, 2.5f, 3},
      {four, 3.99f, 4},
      {four, 4.0f, 0},
      {five, 1.99f, 2},
      {five, 3.0f, 4},
      {signedZero, 0.5f, -0.0f},  // border keeps the sign of zero
  };
  for (const EdgeCase& c : cases) {
    const Samples samples(c.samples);
    EXPECT_SAME_FLOAT(c.expected, samples.At(c.position, -0.5f))
        << "count " << samples.count << " position " << c.position;
  }
}

TEST(SampleCubic, OutsideReadsNothingForNonPositiveCounts) {
  const CubicCoefficients coefficients = DeriveCubicCoefficients(-0.5f);
  for (int32_t count : {0, -1, -7, std::numeric_limits<int32_t>::min()}) {
    EXPECT_SAME_FLOAT(0.0f, SampleCubic(nullptr, 0.0f, count, coefficients));
    EXPECT_SAME_FLOAT(0.0f, SampleCubic(nullptr, -1.0f, count, coefficients));
  }
}

// Integer positions reproduce the sample where 5a is exact; the sum starts at
// +0.0, so a -0.0 sample comes out +0.0. The inner polynomial is exactly 1
// at distance 0 for any a.
TEST(SampleCubic, IntegerInteriorPositions) {
  for (float a : {-0.5f, -0.75f, -1.0f}) {
    const Samples samples({3, 1, 4, 1, 5, 9, 2});
    for (int i = 2; i <= 4; ++i) {
      EXPECT_SAME_FLOAT(samples.data[i], samples.At(static_cast<float>(i), a));
    }
    const Samples zero({1, 2, -0.0f, 3, 4});
    EXPECT_SAME_FLOAT(0.0f, zero.At(2.0f, a));
  }
}

// A sample at distance 2 or more is skipped, never multiplied by zero; one at
// distance exactly 1 still takes the outer polynomial.
TEST(SampleCubic, OddSamplesAndSkippedTaps) {
  const Samples farInfinity({kInf, 1, 2, 3, kNaN});
  EXPECT_SAME_FLOAT(2.0f, farInfinity.At(2.0f, -0.5f));
  const Samples nearInfinity({1, kInf, 2, 3, 4});
  EXPECT_TRUE(std::isnan(nearInfinity.At(2.0f, -0.5f)));
  const Samples nearNaN({1, 2, 3, kNaN, 4});
  EXPECT_TRUE(std::isnan(nearNaN.At(2.0f, -0.5f)));
  // Off the integer grid tap t + 2 contributes and carries the infinity.
  const Samples rightInfinity({1, 2, 3, 4, kInf});
  EXPECT_SAME_FLOAT(-kInf, rightInfinity.At(2.5f, -0.5f));
}

// Far from zero the tap indices round when converted to float, so several
// taps can sit at distance 0; the rule is applied as written.
TEST(SampleCubic, LargePositionsFollowTheFloatDistances) {
  const int32_t count = (1 << 25) + 8;
  std::unique_ptr<float[]> data(new float[count]);
  for (int32_t i = 0; i < count; ++i) data[i] = 0.0f;
  const int32_t t = 1 << 25;
  for (int32_t i = t - 2; i <= t + 2; ++i) data[i] = static_cast<float>(i - t + 10);
  const CubicCoefficients coefficients = DeriveCubicCoefficients(-0.5f);
  // Indices t - 1 (tie, to even: t), t, t + 1 and t + 2 all convert to 2^25;
  // t - 2 lies at distance exactly 2. Every one at distance 0 weighs 1.
  const float expected = ((9.0f + 10.0f) + 11.0f) + 12.0f;
  EXPECT_SAME_FLOAT(expected, SampleCubic(data.get(), 33554432.0f, count,
                                          coefficients));
}

}  // namespace
