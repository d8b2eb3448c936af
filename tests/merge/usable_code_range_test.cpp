/*
 * Checks the scan that finds the first and last usable entry of a weight table, where positive
 * values and NaN count as usable. If no entry qualifies, the whole table is the expected range.
 * Counts of zero or less must give an empty range without the table being read.
 */
#include "merge/merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kDenormal = std::numeric_limits<float>::denorm_min();

struct RangeCase {
  const char* name;
  std::vector<float> weights;
  // This may be smaller than the vector: in the row with two zeros before two ones, a count of 2
  // hides the ones, so the result is the fallback range 0 to 1.
  int32_t weightCount;
  int32_t first;
  int32_t last;
};

// Both ends are included, so from 5 to 249 sets 245 entries, and to must be less than size.
std::vector<float> ZerosWith(std::size_t size, std::size_t from, std::size_t to,
                             float value) {
  std::vector<float> w(size, 0.0f);
  for (std::size_t i = from; i <= to; ++i) w[i] = value;
  return w;
}

TEST(FindUsableCodeRange, TableOfCases) {
  const std::vector<RangeCase> cases = {
      {"codes 5 to 249 positive", ZerosWith(256, 5, 249, 0.5f), 256, 5, 249},
      {"all zero", std::vector<float>(256, 0.0f), 256, 0, 255},
      {"all negative", std::vector<float>(256, -1.0f), 256, 0, 255},
      {"all negative zero", std::vector<float>(256, -0.0f), 256, 0, 255},
      {"NaN at 0 only", ZerosWith(16, 0, 0, kNaN), 16, 0, 0},
      {"+inf at 15 only", ZerosWith(16, 15, 15, kInf), 16, 15, 15},
      {"-inf is not usable", ZerosWith(16, 3, 3, -kInf), 16, 0, 15},
      {"-0, denormal, 0, -1", {-0.0f, kDenormal, 0.0f, -1.0f}, 4, 1, 1},
      {"only the first weightCount entries count",
       {0.0f, 0.0f, 1.0f, 1.0f}, 2, 0, 1},
      {"single usable entry", {2.0f}, 1, 0, 0},
      {"NaN in the middle", {0.0f, kNaN, 1.0f, 0.0f}, 4, 1, 2},
  };
  for (const RangeCase& c : cases) {
    const quorvel::UsableCodeRange range =
        quorvel::FindUsableCodeRange(c.weights.data(), c.weightCount);
    EXPECT_EQ(range.firstUsableCode, c.first) << c.name;
    EXPECT_EQ(range.lastUsableCode, c.last) << c.name;
  }
}

TEST(FindUsableCodeRange, NonPositiveCountReadsNothing) {
  // A null table would fault if the scan read a single entry.
  const int32_t counts[] = {0, -1, -7, std::numeric_limits<int32_t>::min()};
  for (int32_t count : counts) {
    const quorvel::UsableCodeRange range =
        quorvel::FindUsableCodeRange(nullptr, count);
    EXPECT_EQ(range.firstUsableCode, 0) << count;
    EXPECT_LT(range.lastUsableCode, 0) << count;
    // For the smallest int32_t, count - 1 would overflow, so that count is held to the sign check
    // alone. The others are exact: 0 gives -1 and -7 gives -8.
    if (count > std::numeric_limits<int32_t>::min()) {
      EXPECT_EQ(range.lastUsableCode, count - 1) << count;
    }
  }
}

}  // namespace
