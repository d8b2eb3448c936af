// Float comparison for results that must match to the bit.
//
// A NaN equals any NaN (which NaN an operation on NaNs yields is not fixed
// across compilers); every other value is compared by its bits, so -0.0 and
// +0.0 differ.
#ifndef QUORVEL_TESTS_FLOAT_COMPARE_H
#define QUORVEL_TESTS_FLOAT_COMPARE_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvel_test {

std::uint32_t BitsOf(float value);
float FloatFromBits(std::uint32_t bits);
bool SameFloat(float expected, float actual);
std::string DescribeFloat(float value);

::testing::AssertionResult SameFloatAssertion(const char* expectedText,
                                              const char* actualText,
                                              float expected, float actual);

// Compares two arrays element by element; reports the first few mismatches.
::testing::AssertionResult SameFloats(const float* expected,
                                      const float* actual, std::size_t count);

}  // namespace quorvel_test

#define EXPECT_SAME_FLOAT(expected, actual) \
  EXPECT_PRED_FORMAT2(::quorvel_test::SameFloatAssertion, expected, actual)

#endif
