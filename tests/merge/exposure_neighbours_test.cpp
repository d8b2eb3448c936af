#include "merge/merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/memory.h"
#include "support/float_compare.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct NeighbourCase {
  const char* name;
  std::vector<float> inverseExposures;
  std::vector<int32_t> lower;
  std::vector<int32_t> upper;
};

// Exposures are powers of two (or special values) given through their exact
// reciprocals, so the cases read as exposures.
std::vector<float> FromExposures(std::vector<float> exposures) {
  for (float& e : exposures) e = 1.0f / e;
  return exposures;
}

TEST(FindExposureNeighbours, TableOfCases) {
  const std::vector<NeighbourCase> cases = {
      {"inverse 4 1 0.25 2 0.5", {4, 1, 0.25f, 2, 0.5f}, {0, 3, 4, 3, 1},
       {0, 1, 2, 3, 4}},
      {"one image", {1.0f}, {0}, {0}},
      {"three equal", {2, 2, 2}, {0, 1, 2}, {0, 1, 2}},
      {"8 4 2 1", FromExposures({8, 4, 2, 1}), {0, 1, 2, 3}, {0, 1, 1, 2}},
      {"1 2 4 8", FromExposures({1, 2, 4, 8}), {0, 1, 1, 2}, {0, 1, 2, 3}},
      {"4 1 2 8 16", FromExposures({4, 1, 2, 8, 16}), {0, 1, 2, 3, 3},
       {0, 2, 2, 3, 4}},
      {"1 4 2 2 8", FromExposures({1, 4, 2, 2, 8}), {0, 2, 2, 3, 1},
       {0, 1, 2, 3, 4}},
      {"8 1 2 2 4", FromExposures({8, 1, 2, 2, 4}), {0, 1, 2, 3, 4},
       {0, 2, 4, 4, 4}},
      {"inverse 0 -0 inf NaN 2", {0.0f, -0.0f, kInf, kNaN, 2.0f},
       {0, 1, 2, 3, 4}, {0, 2, 4, 3, 4}},
      {"NaN 4 1 2", {kNaN, 0.25f, 1.0f, 0.5f}, {0, 1, 2, 3}, {0, 1, 3, 1}},
      {"2 NaN 4 8", {0.5f, kNaN, 0.25f, 0.125f}, {0, 3, 2, 2}, {0, 1, 2, 3}},
  };
  for (const NeighbourCase& c : cases) {
    const int32_t count = static_cast<int32_t>(c.inverseExposures.size());
    float* exposure = quorvel::ComputeExposures(c.inverseExposures.data(), count);
    ASSERT_NE(exposure, nullptr);
    int32_t* lower = nullptr;
    int32_t* upper = nullptr;
    ASSERT_TRUE(
        quorvel::FindExposureNeighbours(exposure, count, &lower, &upper));
    EXPECT_EQ(std::vector<int32_t>(lower, lower + count), c.lower) << c.name;
    EXPECT_EQ(std::vector<int32_t>(upper, upper + count), c.upper) << c.name;
    quorvel::Release(upper);
    quorvel::Release(lower);
    quorvel::Release(exposure);
  }
}

TEST(ComputeExposures, ReciprocalsIncludingSpecialValues) {
  const std::vector<float> inverse = {4.0f,  1.0f,  0.25f, 2.0f,  0.5f,
                                      0.0f,  -0.0f, kInf,  -kInf, kNaN,
                                      -2.0f, 7.0f};
  const std::vector<float> expected = {0.25f, 1.0f,  4.0f,  0.5f,  2.0f,
                                       kInf,  -kInf, 0.0f,  -0.0f, kNaN,
                                       -0.5f, 0.14285715f};
  float* exposure = quorvel::ComputeExposures(
      inverse.data(), static_cast<int32_t>(inverse.size()));
  ASSERT_NE(exposure, nullptr);
  EXPECT_TRUE(quorvel_test::SameFloats(expected.data(), exposure,
                                       expected.size()));
  quorvel::Release(exposure);
}

TEST(FindExposureNeighbours, NoImagesReadsNothing) {
  int32_t* lower = nullptr;
  int32_t* upper = nullptr;
  ASSERT_TRUE(quorvel::FindExposureNeighbours(nullptr, 0, &lower, &upper));
  quorvel::Release(upper);
  quorvel::Release(lower);
}

}  // namespace
